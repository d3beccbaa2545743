#pragma once
// Work beside the window's thread: the database work of a run or a restore
// runs on a thread of its own while the window's thread keeps answering
// Windows, and what the work needs of the window's thread is handed there.
#include <functional>

// Runs work on a thread of its own while this thread, the window's, keeps
// answering its messages, so that Windows never takes the window for hung.
// Returns once the work has ended, and raises again here, unchanged, what
// the work raised. The work never touches the window: message boxes and
// whatever else it needs of the window's thread go through On_Window_Thread.
//
// Only the work touches what it is given. When this thread fails meanwhile
// (a posted call, or a message handled while waiting, raised), cancel is
// called here to make the work end soon (Connection::Cancel), and Run_Work
// waits for the work's end before it raises that failure.
void Run_Work(const std::function<void()>& work, const std::function<void()>& cancel = {});
// From the window's thread, while a work of Run_Work runs (a message handler
// that fails inside it): cancels the work as above and returns true once it
// has ended. Calls the work hands to the window's thread from then on are
// not run: they raise in the work. True at once when no work runs; false,
// without waiting, when the work waits for this thread (the handler failed
// inside a message box of the work): the work is then held there and still
// owns what it was given.
bool Cancel_Work();
// Runs call on the window's thread and returns when it has: at once when
// called there; from the work of Run_Work the window's thread runs it while
// the work waits. What call raises is raised again in the caller.
void On_Window_Thread(const std::function<void()>& call);
// Runs call on the window's thread: at once when called there; from the
// work of Run_Work as soon as the window's thread is free, in order of
// posting, while the work goes on. call must not raise.
void Post_To_Window_Thread(std::function<void()> call);
