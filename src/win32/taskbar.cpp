// Win32 side of the taskbar button's progress: ITaskbarList3 on the window's
// thread, where the shell's object lives.
#include "win32/work.h"
#include "win32/taskbar.h"

#include "win32/work.h"

#include <windows.h>

#include <shobjidl.h>

#include <mutex>

namespace {

struct Progress {
    TaskbarState state = TaskbarState::None;
    unsigned long long done = 0, total = 0;
    bool operator==(const Progress&) const = default;
};

TBPFLAG flag_of(TaskbarState state) {
    switch (state) {
    case TaskbarState::Indeterminate:
        return TBPF_INDETERMINATE;
    case TaskbarState::Normal:
        return TBPF_NORMAL;
    case TaskbarState::Error:
        return TBPF_ERROR;
    case TaskbarState::None:
        break;
    }
    return TBPF_NOPROGRESS;
}

// The window's button and what it shows; used on the window's thread only.
class TaskbarButton {
  public:
    TaskbarButton() = default;
    ~TaskbarButton() { release(); }
    TaskbarButton(const TaskbarButton&) = delete;
    TaskbarButton& operator=(const TaskbarButton&) = delete;

    // A button made again (the shell restarted) shows what the last showed.
    void attach(HWND window) {
        release();
        window_ = window;
        if (!window_ ||
            FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskbarList3, reinterpret_cast<void**>(&list_))))
            return;
        if (FAILED(list_->HrInit())) {
            release();
            return;
        }
        show(shown_);
    }

    void show(const Progress& progress) {
        shown_ = progress;
        if (!list_)
            return;
        list_->SetProgressState(window_, flag_of(progress.state));
        if (progress.state == TaskbarState::Normal)
            list_->SetProgressValue(window_, progress.done, progress.total);
    }

  private:
    void release() {
        if (list_)
            list_->Release();
        list_ = nullptr;
    }

    HWND window_ = nullptr;
    ITaskbarList3* list_ = nullptr;
    Progress shown_;
};

TaskbarButton& button() {
    static TaskbarButton button;
    return button;
}

ProgressHook& progress_hook() {
    static ProgressHook hook;
    return hook;
}

// The latest progress a work asked for, until the window's thread shows it:
// a work that reports faster than the window can show loses only states
// nobody would have seen.
std::mutex pending_mutex;
Progress pending;
bool pending_posted = false;

void show_pending() {
    Progress progress;
    {
        std::lock_guard lock(pending_mutex);
        progress = pending;
        pending_posted = false;
    }
    if (progress_hook())
        progress_hook()(progress.state, progress.done, progress.total);
    else
        button().show(progress);
}

} // namespace

void Show_Progress(TaskbarState state, unsigned long long done, unsigned long long total) {
    {
        std::lock_guard lock(pending_mutex);
        const Progress progress{state, done, total};
        // The same again (a backup of unknown size tells it often) wakes no one.
        if (progress == pending)
            return;
        pending = progress;
        if (pending_posted)
            return;
        pending_posted = true;
    }
    Post_To_Window_Thread(show_pending);
}

unsigned int Taskbar_Button_Message() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

void Taskbar_Button_Created(void* window) {
    button().attach(static_cast<HWND>(window));
}

void Set_ProgressHook(ProgressHook hook) {
    progress_hook() = std::move(hook);
    // A new watcher has seen nothing yet.
    std::lock_guard lock(pending_mutex);
    pending = {};
}

Com_Thread::Com_Thread() : initialized_(SUCCEEDED(CoInitialize(nullptr))) {}

Com_Thread::~Com_Thread() {
    if (initialized_)
        CoUninitialize();
}
