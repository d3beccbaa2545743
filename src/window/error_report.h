#pragma once
// The one place that reports an error no handler caught, and ends the
// program: an open transaction on G_CN is rolled back first, so nothing of an
// unfinished run remains, then the error's number and description are shown.
#include "common/error.h"

// Rolls back an open transaction on G_CN and shows the error under "ゼノワ",
// the taskbar button in its error state meanwhile.
void Report_Error(const AppError& error);

// The exception being handled (call inside a catch block) as an AppError:
// other exceptions get a fixed number.
AppError Current_Error();

// Reports the exception being handled and ends the process at once, so that
// no handler below the failing one goes on (for the window procedure).
[[noreturn]] void End_On_Error();
