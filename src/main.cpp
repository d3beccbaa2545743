// zenowa.exe: the entry point. Start-up itself is the window's.
#include "window/program.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
    return Run_Program(Restore_Requested(arguments));
}
