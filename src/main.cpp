// zenowa.exe: the entry point. Start-up itself is the window's.
#include "common/globals.h"
#include "common/install.h"
#include "common/platform.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (Previous_Instance())
        return 0;
    Find_Install();
    if (G_Drive.empty()) {
        Show_Message(L"サロナが見つかりません\r\n終了します", L"ゼノワ", MB_OK);
        return 0;
    }
    return 0;
}
