// The restore ("/restore"): instead of the window, the newest committed
// change of the shop is undone from the backups that the record names, after
// one confirmation that says which change it is. Messages stay
// here, on the window's thread; the database work (Plan_Restore's and
// Run_Restore's) runs on a thread of its own. Errors go to the error report.
#include "window/frm_zeik.h"

#include "backup/backup_dir.h"
#include "host/connections.h"
#include "host/globals.h"
#include "database/connection.h"
#include "win32/work.h"
#include "win32/system.h"
#include "jobs/restore_run.h"
#include "jobs/run_record.h"
#include "window/error_report.h"
#include "window/run_in_progress.h"

namespace {

std::wstring question(const RestorePlan& plan) {
    std::wstring text = L"バックアップから元に戻しますか？\r\n店舗 " + std::to_wstring(G_MiseID) +
                        L" の行だけを、次の変更の前の値に戻します。\r\n\r\n元に戻す変更：\r\n" +
                        Change_Text(plan.change) + L"\r\n";
    for (const RestoreTable& t : plan.tables) {
        text += L"\r\n" + Table_Info(t.table).label + L"：" + std::to_wstring(t.differing) +
                L"件\r\n　" + t.file;
        if (t.marked)
            text +=
                L"\r\n　SaisyuKosinFlg が 9 のため戻さない行：" + std::to_wstring(t.marked) + L"件";
    }
    // A message box holds a screenful: the first lines, then how many more.
    constexpr size_t kListed = 10;
    std::wstring unreadable;
    size_t count = 0;
    for (const RestoreTable& t : plan.tables)
        for (const std::wstring& line : t.contents.unreadable)
            if (++count <= kListed)
                unreadable += L"\r\n　" + t.file + L" " + line;
    if (count > kListed)
        unreadable += L"\r\n　ほか " + std::to_wstring(count - kListed) + L" 行";
    if (count)
        text += L"\r\n\r\n読み取れないため元に戻さない行：" + unreadable;
    return text;
}

} // namespace

int frm_ZEIK::Restore_From_Backups() {
    const std::wstring folder = Get_BackupDir(Connection_Of(G_CN));
    if (folder.empty() || !Folder_Exists(folder)) {
        Show_Message(L"バックアップフォルダが見つかりません\r\n終了します", kFormCaption, MB_OK);
        Unload();
        return 0;
    }
    // The rows it gives back are stamped with the processing date, as a run
    // stamps them.
    if (G_SyoriDate.empty()) {
        Show_Message(L"処理日付が取得できないため元に戻せません\r\n終了します", kFormCaption,
                     MB_OK);
        Unload();
        return 0;
    }
    // Reading the backups and the live tables takes long on large ones: the
    // window's thread keeps answering Windows meanwhile.
    Connection& cn = Connection_Of(G_CN);
    const int16_t shop = G_MiseID;
    const std::wstring date = G_SyoriDate;
    const auto cancel = [&cn] { cn.Cancel(); };
    RestorePlan plan;
    {
        RunInProgress work(*this);
        Run_Work([&] { plan = Plan_Restore(cn, shop, folder); }, cancel);
    }
    if (plan.refused) {
        Show_Message(plan.refused->description() + L"\r\n終了します", kFormCaption,
                     MB_OK | MB_ICONERROR);
        Unload();
        return 0;
    }
    size_t differing = 0;
    for (const RestoreTable& t : plan.tables)
        differing += t.differing;
    if (differing == 0) {
        Show_Message(L"元に戻す変更（" + Change_Text(plan.change) +
                         L"）の前と同じ内容のため、元に戻すものはありません\r\n終了します",
                     kFormCaption, MB_OK);
        Unload();
        return 0;
    }
    if (Show_Message(question(plan), kFormCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) !=
        IDYES) {
        Unload();
        return 0;
    }

    // The work records itself, its failure too, before it raises.
    RunRecord record;
    {
        RunInProgress work(*this);
        Run_Work([&] { record = Run_Restore(cn, shop, plan, folder, date); }, cancel);
    }
    if (record.outcome != Outcome::Completed) {
        Show_Message(Lost_Commit_Text(record), kFormCaption, MB_OK | MB_ICONEXCLAMATION);
        Unload();
        return record.outcome == Outcome::FoundIn ? 0 : 1;
    }
    std::wstring done = L"元に戻しました";
    for (const TableRecord& t : record.tables)
        done += L"\r\n" + Table_Info(t.table).label + L"：" + std::to_wstring(t.rows) + L"件";
    Show_Message(done, kFormCaption, MB_OK);
    Unload();
    return 0;
}
