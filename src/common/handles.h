#pragma once
// One move-only owner for every platform handle, with its close function in
// the type: unique_handle<HFONT, &DeleteObject>. A null handle is empty.
#include <windows.h>

#include <utility>

template <typename T, auto Close> class unique_handle {
    static constexpr T Invalid = T{};

  public:
    unique_handle() = default;
    explicit unique_handle(T h) : h_(h) {}
    ~unique_handle() { reset(); }
    unique_handle(unique_handle&& o) noexcept : h_(o.release()) {}
    unique_handle& operator=(unique_handle&& o) noexcept {
        if (this != &o)
            reset(o.release());
        return *this;
    }
    unique_handle(const unique_handle&) = delete;
    unique_handle& operator=(const unique_handle&) = delete;

    T get() const { return h_; }
    explicit operator bool() const { return h_ != Invalid; }
    T release() { return std::exchange(h_, Invalid); }
    void reset(T h = Invalid) {
        if (h_ != Invalid)
            Close(h_);
        h_ = h;
    }

  private:
    T h_ = Invalid;
};

// A file, or any other kernel object CloseHandle closes (mutex, process).
using unique_hfile = unique_handle<HANDLE, &CloseHandle>;
