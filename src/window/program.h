#pragma once
// The program: start-up, then the window's message loop until it is
// unloaded. Returns the exit code (0, or 1 after an error report).
int Run_Program();
