// The run that applies the choices ("実行"): confirmation, backup folder,
// the window's notice while the database work runs on a thread of its own,
// and the end of the program. Errors are not caught here: what the work
// raised is raised again on the window's thread and goes to the error report.
// A commit whose answer was lost ends with what was found out.
#include "window/frm_zeik.h"

#include "backup/backup_dir.h"
#include "host/connections.h"
#include "host/globals.h"
#include "database/connection.h"
#include "win32/work.h"
#include "win32/taskbar.h"
#include "win32/system.h"
#include "jobs/run_record.h"
#include "jobs/tax_run.h"
#include "window/error_report.h"
#include "window/run_in_progress.h"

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
    RunRecord record;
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
        // minutes) and is the only thread that touches the window. The work
        // records itself, its failure too, before it raises.
        Connection& cn = Connection_Of(G_CN);
        const RunChoices choices{G_GijuSel, G_TenSel, G_MaruTaniSel, G_MaruFlgSel};
        Run_Work(
            [&cn, &record, shop = G_MiseID, choices, date = G_SyoriDate, folder = G_BackupDir] {
                record = Run_Tax_Change(cn, shop, choices, date, folder);
            },
            [&cn] { cn.Cancel(); });
        Show_Progress(TaskbarState::None);
    }
    Set_Visible(Ctl::Command1, false);
    if (record.outcome == Outcome::Completed) {
        Show_Message(L"終了しました", kFormCaption, MB_OK);
        return Unload();
    }
    Show_Message(Lost_Commit_Text(record), kFormCaption, MB_OK | MB_ICONEXCLAMATION);
    Unload(record.outcome == Outcome::FoundIn ? 0 : 1);
}
