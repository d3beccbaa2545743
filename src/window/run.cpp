// The run that applies the choices ("実行"): the run's flow, with this window
// as its operator, then the end of the program, or the window as it was when
// nothing was done.
#include "window/frm_zeik.h"

#include "flows/run_flow.h"
#include "host/connections.h"
#include "win32/system.h"

void frm_ZEIK::SSCommand4_Click() {
    const std::optional<int> exit_code = Run_Flow(
        *this, Connection_Of(shop_.CN), shop_.setting.MiseID, shop_.mise.SyoriDate, choices_);
    if (exit_code)
        return Unload(*exit_code);
    EnableWindow(hwnd_, TRUE);
    Check_Job();
}

void frm_ZEIK::Working(bool working) {
    if (!working) {
        Set_Visible(Ctl::Command1, false);
        ShutdownBlockReasonDestroy(hwnd_);
        running_ = false;
        return;
    }
    running_ = true;
    ShutdownBlockReasonCreate(hwnd_, L"処理中です");
    Set_Enabled(Ctl::SSCommand4, false);
    EnableWindow(hwnd_, FALSE);
    Set_Visible(Ctl::Command1, true);
    Do_Events();
}
