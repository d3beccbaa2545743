#pragma once
// One move-only owner for every platform handle, with its close function and
// the value that means "no handle" in the type:
// unique_handle<HFONT, &DeleteObject>. Every alias sits here, Windows' and
// ODBC's, with the owners of a device context and the guard of an object
// selected into one.
#include <windows.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <utility>

// Invalid is the handle's "none" as an integer: 0 (null) for most, -1 for
// INVALID_HANDLE_VALUE.
template <typename T, auto Close, std::intptr_t Invalid = 0> class unique_handle {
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
    explicit operator bool() const { return h_ != none(); }
    T release() { return std::exchange(h_, none()); }
    void reset(T h = none()) {
        if (h_ != none())
            Close(h_);
        h_ = h;
    }

  private:
    static T none() { return reinterpret_cast<T>(Invalid); }
    T h_ = none();
};

// A file CreateFileW opened.
using unique_hfile = unique_handle<HANDLE, &CloseHandle, -1>;
// Any other kernel object CloseHandle closes (mutex, process), null when
// it could not be made.
using unique_hkernel = unique_handle<HANDLE, &CloseHandle>;
using unique_hfont = unique_handle<HFONT, &DeleteObject>;
using unique_hpen = unique_handle<HPEN, &DeleteObject>;
using unique_hicon = unique_handle<HICON, &DestroyIcon>;
// A FindFirstFileW search.
using unique_hfind = unique_handle<HANDLE, &FindClose, -1>;

inline void Free_Env(SQLHENV h) {
    SQLFreeHandle(SQL_HANDLE_ENV, h);
}
inline void Free_Dbc(SQLHDBC h) {
    // Drivers refuse to disconnect inside a transaction, which would leave it
    // open with its locks: what was not committed is given up first.
    SQLEndTran(SQL_HANDLE_DBC, h, SQL_ROLLBACK);
    SQLDisconnect(h);
    SQLFreeHandle(SQL_HANDLE_DBC, h);
}
inline void Free_Stmt(SQLHSTMT h) {
    SQLFreeHandle(SQL_HANDLE_STMT, h);
}

using unique_henv = unique_handle<SQLHENV, &Free_Env>;
using unique_hdbc = unique_handle<SQLHDBC, &Free_Dbc>;
using unique_hstmt = unique_handle<SQLHSTMT, &Free_Stmt>;

// The device context of a window's client area, or of the screen for a null
// window.
class unique_hdc_window {
  public:
    explicit unique_hdc_window(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    ~unique_hdc_window() {
        if (dc_)
            ReleaseDC(hwnd_, dc_);
    }
    unique_hdc_window(const unique_hdc_window&) = delete;
    unique_hdc_window& operator=(const unique_hdc_window&) = delete;
    HDC get() const { return dc_; }

  private:
    HWND hwnd_;
    HDC dc_;
};

// The device context of a WM_PAINT, from BeginPaint to EndPaint.
class unique_hdc_paint {
  public:
    explicit unique_hdc_paint(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &ps_)) {}
    ~unique_hdc_paint() { EndPaint(hwnd_, &ps_); }
    unique_hdc_paint(const unique_hdc_paint&) = delete;
    unique_hdc_paint& operator=(const unique_hdc_paint&) = delete;
    HDC get() const { return dc_; }

  private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    HDC dc_;
};

// Selects a GDI object into a device context for the scope and puts back the
// one it replaced, so that the object can be deleted and the context is
// left as it was found.
class scoped_select {
  public:
    scoped_select(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~scoped_select() {
        if (old_)
            SelectObject(dc_, old_);
    }
    scoped_select(const scoped_select&) = delete;
    scoped_select& operator=(const scoped_select&) = delete;

  private:
    HDC dc_;
    HGDIOBJ old_;
};
