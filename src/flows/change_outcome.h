#pragma once
// What the operator is told of a change whose commit's answer was lost.
#include "jobs/run_record.h"

#include <string>

// In, not in, or not known and how to find out; with the error that was seen.
std::wstring Lost_Commit_Text(const RunRecord& record);
