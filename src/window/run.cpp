// The run that applies the choices ("実行"): confirmation, backup folder,
// the window's notice while the database work runs, and the end of the
// program. Errors are not caught here: they go to the error report.
#include "window/frm_zeik.h"

#include "backup/backup_dir.h"
#include "common/connections.h"
#include "common/globals.h"
#include "common/platform.h"
#include "jobs/run_record.h"
#include "jobs/tax_run.h"
#include "window/error_report.h"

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

        const RunChoices choices{G_GijuSel, G_TenSel, G_MaruTaniSel, G_MaruFlgSel};
        RunRecord record = Begin_Record(G_MiseID, Choices_Text(choices));
        try {
            Run_Tax_Change(Connection_Of(G_CN), G_MiseID, choices, G_SyoriDate, G_BackupDir,
                           &record.tables);
        } catch (...) {
            // Nothing of a failed run stays: no row changed.
            for (auto& table : record.tables)
                table.rows = 0;
            record.error = Current_Error();
            Append_Record(G_BackupDir, record);
            throw;
        }
        Append_Record(G_BackupDir, record);
    }
    Set_Visible(Ctl::Command1, false);
    Show_Message(L"終了しました", kFormCaption, MB_OK);
    Unload();
}
