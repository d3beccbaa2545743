// The run that applies the choices ("実行"): confirmation, backup folder,
// then every backup and change in one transaction on G_CN, and the end of the
// program. Errors are not caught here: the error report rolls back.
#include "window/frm_zeik.h"

#include "backup/backup_dir.h"
#include "backup/table_backup.h"
#include "common/globals.h"
#include "common/platform.h"
#include "jobs/jobs.h"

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
    G_BackupDir = Get_BackupDir();
    if (G_BackupDir.empty() || !Folder_Exists(G_BackupDir))
        return;

    Set_Enabled(Ctl::SSCommand4, false);
    EnableWindow(hwnd_, FALSE);
    Set_Visible(Ctl::Command1, true);
    Do_Events();

    G_CN->BeginTrans();
    const std::wstring date = G_SyoriDate;
    if (G_GijuSel != -1) {
        Backup_Giju();
        GijuJob(date);
    }
    if (G_TenSel != -1) {
        Backup_Tenp();
        TenJob(date);
    }
    Backup_Mise();
    MiseJob2(date);
    if (G_GijuSel == 0 || G_TenSel == 0)
        MiseJob(date);
    G_CN->CommitTrans();

    Set_Visible(Ctl::Command1, false);
    Show_Message(L"終了しました", kFormCaption, MB_OK);
    Unload();
}
