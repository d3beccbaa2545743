#pragma once
// The taskbar button's progress of a run, and COM on the window's thread,
// which the taskbar needs.
#include <functional>

// What the window's taskbar button shows of a run: nothing, work of unknown
// extent, done of total, or the error state.
enum class TaskbarState { None, Indeterminate, Normal, Error };
// Shows it on the button (done and total count for Normal only). Any thread
// may call it; the window's thread shows it, from the work of Run_Work as
// soon as it is free, the latest state only.
void Show_Progress(TaskbarState state, unsigned long long done = 0, unsigned long long total = 0);
// The shell's "TaskbarButtonCreated" message, registered once.
unsigned int Taskbar_Button_Message();
// The window (its HWND) whose button shows the progress, on that message;
// null when the window goes. Needs COM on the window's thread (Com_Thread).
void Taskbar_Button_Created(void* window);
// Tests watch the progress through this hook, called on the window's thread
// instead of the taskbar; an empty hook restores the taskbar.
using ProgressHook =
    std::function<void(TaskbarState state, unsigned long long done, unsigned long long total)>;
void Set_ProgressHook(ProgressHook hook);
// COM on this thread (single-threaded apartment) for the life of the object.
class Com_Thread {
  public:
    Com_Thread();
    ~Com_Thread();
    Com_Thread(const Com_Thread&) = delete;
    Com_Thread& operator=(const Com_Thread&) = delete;

  private:
    bool initialized_;
};
