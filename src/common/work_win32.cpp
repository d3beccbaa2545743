// Win32 side of Run_Work and On_Window_Thread: the work on a thread of its
// own, the window's thread waiting for it in a message loop and running what
// the work hands it.
#include "common/platform.h"

#include "common/handles.h"
#include "common/work_win32.h"

#include <windows.h>

#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

unique_hkernel new_event() {
    unique_hkernel event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!event)
        throw AppError(static_cast<long>(GetLastError()), L"イベントを作成できません。");
    return event;
}

// What a work's thread hands to the window's thread, in order.
class WorkLink {
  public:
    void post(std::function<void()> call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        SetEvent(posted_.get());
    }
    // On the window's thread.
    void run_posted() {
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(mutex_);
                if (calls_.empty())
                    return;
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
    }
    HANDLE posted() const { return posted_.get(); }

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
    unique_hkernel posted_ = new_event();
};

// Set on a work's thread for its life.
thread_local WorkLink* work_link = nullptr;

} // namespace

void Run_Work(const std::function<void()>& work) {
    WorkLink link;
    const unique_hkernel ended = new_event();
    std::exception_ptr error;
    std::thread worker([&] {
        work_link = &link;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        SetEvent(ended.get());
    });
    const HANDLE events[] = {ended.get(), link.posted()};
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(2, events, FALSE, INFINITE, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0)
            break;
        if (woken == WAIT_OBJECT_0 + 1)
            link.run_posted();
        else
            Do_Events();
    }
    worker.join();
    link.run_posted();
    if (error)
        std::rethrow_exception(error);
}

void On_Window_Thread(const std::function<void()>& call) {
    WorkLink* const link = work_link;
    if (!link) {
        call();
        return;
    }
    const unique_hkernel done = new_event();
    std::exception_ptr error;
    link->post([&] {
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
        SetEvent(done.get());
    });
    WaitForSingleObject(done.get(), INFINITE);
    if (error)
        std::rethrow_exception(error);
}

void Post_To_Window_Thread(std::function<void()> call) {
    if (WorkLink* const link = work_link)
        link->post(std::move(call));
    else
        call();
}
