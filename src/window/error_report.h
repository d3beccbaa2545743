#pragma once
// The one place that reports an error no handler caught, and ends the
// program: a run or restore still working is cancelled and awaited, so that
// its transaction has rolled back and nothing of it remains, then the error's
// number and description are shown.
#include "basics/error.h"

// Cancels and awaits a run or restore still working, then shows the error
// under "ゼノワ", the taskbar button in its error state meanwhile.
void Report_Error(const AppError& error);

// The exception being handled (call inside a catch block) as an AppError:
// other exceptions get a fixed number.
AppError Current_Error();

// Reports the exception being handled and ends the process at once, so that
// no handler below the failing one goes on (for the window procedure).
[[noreturn]] void End_On_Error();
