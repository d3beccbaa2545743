// Win32 side of Run_Work and On_Window_Thread: the work on a thread of its
// own, the window's thread waiting for it in a message loop and running what
// the work hands it; and the cancelling of that work when the window's
// thread fails meanwhile.
#include "win32/work.h"
#include "win32/system.h"

#include "win32/handles.h"
#include "win32/work.h"
#include "basics/error.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

unique_hkernel new_event(bool manual_reset = false) {
    unique_hkernel event(CreateEventW(nullptr, manual_reset, FALSE, nullptr));
    if (!event)
        throw AppError(static_cast<long>(GetLastError()), L"イベントを作成できません。");
    return event;
}

[[noreturn]] void raise_cancelled() {
    throw AppError(kErrCancelled, L"処理が中止されました。");
}

// What a work's thread hands to the window's thread, in order. Once the work
// is cancelled, what it hands over is no longer run: a call it waits for is
// answered by raising in the work, one it does not wait for is dropped.
class WorkLink {
  public:
    // awaited: the work waits for the call, which then answers for itself.
    void post(std::function<void()> call, bool awaited) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({std::move(call), awaited});
        }
        SetEvent(posted_.get());
    }
    // On the window's thread.
    void run_posted() {
        for (;;) {
            Posted posted;
            {
                std::lock_guard lock(mutex_);
                if (calls_.empty())
                    return;
                posted = std::move(calls_.front());
                calls_.pop_front();
            }
            if (posted.awaited) {
                ++awaited_running_;
                AwaitedEnd end{awaited_running_};
                posted.call();
            } else if (!cancelled_) {
                posted.call();
            }
        }
    }
    void cancel() { cancelled_ = true; }
    // True while the window's thread runs a call the work waits for (a
    // message box of the work, whose modal loop handles the window's
    // messages meanwhile).
    bool work_waits() const { return awaited_running_ > 0; }
    bool cancelled() const { return cancelled_; }
    HANDLE posted() const { return posted_.get(); }

  private:
    struct AwaitedEnd {
        int& running;
        ~AwaitedEnd() { --running; }
    };
    struct Posted {
        std::function<void()> call;
        bool awaited = false;
    };
    std::mutex mutex_;
    std::deque<Posted> calls_;
    unique_hkernel posted_ = new_event();
    std::atomic<bool> cancelled_{false};
    int awaited_running_ = 0; // the window's thread only
};

// One Run_Work, as the window's thread sees it.
class Work {
  public:
    explicit Work(const std::function<void()>& cancel) : cancel_(cancel) {}

    WorkLink link;
    // Manual reset: the work's end is seen by every wait that asks.
    unique_hkernel ended = new_event(true);

    // Cancels the work once and waits for its end, answering the calls it
    // still hands over; false when it cannot wait because the work waits for
    // this very thread.
    bool cancel_and_wait() {
        if (!link.cancelled()) {
            link.cancel();
            if (cancel_)
                cancel_();
        }
        if (link.work_waits())
            return false;
        const HANDLE events[] = {ended.get(), link.posted()};
        while (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0)
            link.run_posted();
        return true;
    }

  private:
    const std::function<void()>& cancel_;
};

// Set on a work's thread for its life.
thread_local WorkLink* work_link = nullptr;
// Set on the window's thread while Run_Work waits there.
thread_local Work* running_work = nullptr;

} // namespace

void Run_Work(const std::function<void()>& work, const std::function<void()>& cancel) {
    Work state(cancel);
    Work* const outer = std::exchange(running_work, &state);
    std::exception_ptr error;
    std::thread worker([&] {
        work_link = &state.link;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        SetEvent(state.ended.get());
    });
    try {
        const HANDLE events[] = {state.ended.get(), state.link.posted()};
        for (;;) {
            const DWORD woken = MsgWaitForMultipleObjects(2, events, FALSE, INFINITE, QS_ALLINPUT);
            if (woken == WAIT_OBJECT_0)
                break;
            if (woken == WAIT_OBJECT_0 + 1)
                state.link.run_posted();
            else
                Do_Events();
        }
    } catch (...) {
        // The window's thread failed: the work must not go on with what it
        // holds (an open transaction) while the failure is reported.
        state.cancel_and_wait();
        worker.join();
        running_work = outer;
        throw;
    }
    worker.join();
    running_work = outer;
    state.link.run_posted();
    if (error)
        std::rethrow_exception(error);
}

bool Cancel_Work() {
    return !running_work || running_work->cancel_and_wait();
}

void On_Window_Thread(const std::function<void()>& call) {
    WorkLink* const link = work_link;
    if (!link) {
        call();
        return;
    }
    if (link->cancelled())
        raise_cancelled();
    const unique_hkernel done = new_event();
    std::exception_ptr error;
    link->post(
        [&] {
            try {
                if (link->cancelled())
                    raise_cancelled();
                call();
            } catch (...) {
                error = std::current_exception();
            }
            SetEvent(done.get());
        },
        true);
    WaitForSingleObject(done.get(), INFINITE);
    if (error)
        std::rethrow_exception(error);
}

void Post_To_Window_Thread(std::function<void()> call) {
    if (WorkLink* const link = work_link)
        link->post(std::move(call), false);
    else
        call();
}
