// The run that applies the choices ("実行"): confirmation, backup folder,
// the window's notice while the database work runs on a thread of its own,
// and the end of the program. Errors are not caught here: what the work
// raised is raised again on the window's thread and goes to the error report.
#include "window/frm_zeik.h"

#include "backup/backup_dir.h"
#include "common/connections.h"
#include "common/globals.h"
#include "common/platform.h"
#include "jobs/tax_run.h"

// Marks the run as in progress and tells Windows why the session must not
// end meanwhile; both go when the run ends, however it ends.
class frm_ZEIK::RunInProgress {
  public:
    explicit RunInProgress(frm_ZEIK& form) : form_(form) {
        form_.running_ = true;
        ShutdownBlockReasonCreate(form_.hwnd_, L"処理中です");
    }
    ~RunInProgress() {
        ShutdownBlockReasonDestroy(form_.hwnd_);
        form_.running_ = false;
    }
    RunInProgress(const RunInProgress&) = delete;
    RunInProgress& operator=(const RunInProgress&) = delete;

  private:
    frm_ZEIK& form_;
};

void frm_ZEIK::SSCommand4_Click() {
    // Without a processing date every statement would compare with, and
    // write, an empty date: refuse before anything is asked or done.
    if (G_SyoriDate.empty()) {
        Show_Message(L"処理日付が取得できないため実行できません", kFormCaption, MB_OK);
        return;
    }
    if (Show_Message(L"変更開始しますか？", kFormCaption,
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) != IDYES)
        return;
    {
        RunInProgress run(*this);
        G_BackupDir = Get_BackupDir(Connection_Of(G_CN));
        if (G_BackupDir.empty() || !Folder_Exists(G_BackupDir))
            return;

        Set_Enabled(Ctl::SSCommand4, false);
        EnableWindow(hwnd_, FALSE);
        Set_Visible(Ctl::Command1, true);
        Do_Events();

        // The work runs beside the window's thread, which keeps answering
        // Windows meanwhile (a run on a large table or a slow link takes
        // minutes) and is the only thread that touches the window.
        Connection& cn = Connection_Of(G_CN);
        const RunChoices choices{G_GijuSel, G_TenSel, G_MaruTaniSel, G_MaruFlgSel};
        Run_Work([&cn, shop = G_MiseID, choices, date = G_SyoriDate, folder = G_BackupDir] {
            Run_Tax_Change(cn, shop, choices, date, folder);
        });
        Show_Progress(TaskbarState::None);
    }
    Set_Visible(Ctl::Command1, false);
    Show_Message(L"終了しました", kFormCaption, MB_OK);
    Unload();
}
