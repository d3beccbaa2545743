#pragma once
// The one place that reports an error no handler caught, and ends the
// program: a run or restore still working is cancelled and awaited, an open
// transaction on G_CN is rolled back, so nothing of an unfinished run
// remains, then the error's number and description are shown.
#include "basics/error.h"
#include "jobs/run_record.h"

#include <string>

// Rolls back an open transaction on G_CN and shows the error under "ゼノワ",
// the taskbar button in its error state meanwhile.
void Report_Error(const AppError& error);

// The exception being handled (call inside a catch block) as an AppError:
// other exceptions get a fixed number.
AppError Current_Error();

// Reports the exception being handled and ends the process at once, so that
// no handler below the failing one goes on (for the window procedure).
[[noreturn]] void End_On_Error();

// What the operator is told of a change whose commit's answer was lost: in,
// not in, or not known and how to find out; with the error that was seen.
std::wstring Lost_Commit_Text(const RunRecord& record);
