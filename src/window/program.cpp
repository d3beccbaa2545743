#include "window/program.h"

#include "common/platform.h"
#include "window/error_report.h"
#include "window/frm_zeik.h"

#include <windows.h>

int Run_Program() {
    // The taskbar button's progress needs COM on the window's thread.
    Com_Thread com;
    try {
        frm_ZEIK form;
        if (!form.Form_Load())
            return 0;
        form.Show();
        MSG msg{};
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return static_cast<int>(msg.wParam);
    } catch (...) {
        // Start-up failed: the window goes without being shown or unloaded.
        Report_Error(Current_Error());
        return 1;
    }
}
