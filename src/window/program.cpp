#include "window/program.h"

#include "flows/exit_code.h"
#include "flows/restore_flow.h"
#include "flows/start_up.h"
#include "host/connections.h"
#include "window/message_boxes.h"
#include "win32/taskbar.h"
#include "window/error_report.h"
#include "window/frm_zeik.h"

#include <windows.h>

namespace {

// The restore instead of the window: message boxes are all it shows.
int restore_program() {
    Message_Boxes op;
    std::optional<Shop> shop = Start_Up(op);
    if (!shop)
        return kExitRefused;
    const int exit_code =
        Restore_Flow(op, Connection_Of(shop->CN), shop->setting.MiseID, shop->mise.SyoriDate);
    L_End_CN(shop->CN);
    return exit_code;
}

} // namespace

int Run_Program(bool restore) {
    // The taskbar button's progress needs COM on the window's thread.
    Com_Thread com;
    try {
        if (restore)
            return restore_program();
        frm_ZEIK form;
        if (!form.Form_Load())
            return kExitRefused;
        form.Show();
        MSG msg{};
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return static_cast<int>(msg.wParam);
    } catch (...) {
        // Start-up failed: the window goes without being shown or unloaded.
        const int exit_code = Failure_Exit_Code();
        Report_Error(Current_Error());
        return exit_code;
    }
}
