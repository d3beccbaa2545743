#pragma once
// The program: start-up, then the window's message loop until it is
// unloaded, or with restore the restore from the backups instead of the
// window. Returns the exit code (0, or 1 after an error report).
int Run_Program(bool restore = false);

// True when the command line's arguments hold "/restore" or "-restore", in
// any letter case.
bool Restore_Requested(const wchar_t* arguments);
