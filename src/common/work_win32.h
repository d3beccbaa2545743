#pragma once
// Between the Win32 parts of the platform: what the work of Run_Work hands
// to the window's thread without waiting.
#include <functional>

// Runs call on the window's thread: at once when called there; from the
// work of Run_Work as soon as the window's thread is free, in order of
// posting, while the work goes on. call must not raise.
void Post_To_Window_Thread(std::function<void()> call);
