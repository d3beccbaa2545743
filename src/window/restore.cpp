// The restore ("/restore"): instead of the window, the shop's rows get back
// the values of the newest backups, after one confirmation. Messages stay
// here, on the window's thread; the database work (Plan_Restore's and
// Run_Restore's) runs on a thread of its own. Errors go to the error report.
#include "window/frm_zeik.h"

#include "backup/backup_dir.h"
#include "common/connections.h"
#include "common/globals.h"
#include "common/platform.h"
#include "jobs/restore_run.h"
#include "jobs/run_record.h"
#include "window/error_report.h"
#include "window/run_in_progress.h"

namespace {

std::wstring table_label(MasterTable table) {
    switch (table) {
    case MasterTable::Giju:
        return L"技術";
    case MasterTable::Tenp:
        return L"店販";
    case MasterTable::Mise:
        break;
    }
    return L"店舗";
}

std::wstring file_name(const std::wstring& path) {
    return path.substr(path.find_last_of(L'\\') + 1);
}

std::wstring question(const RestorePlan& plan, const std::wstring& last_run) {
    std::wstring text = L"バックアップから元に戻しますか？\r\n店舗 " + std::to_wstring(G_MiseID) +
                        L" の行だけを、バックアップの値に戻します。\r\n";
    for (const RestoreTable& t : plan.tables)
        text += L"\r\n" + table_label(t.table) + L"：" + std::to_wstring(t.differing) +
                L"件\r\n　" + file_name(t.path) + L"（" + t.file_time + L"）";
    // A message box holds a screenful: the first lines, then how many more.
    constexpr size_t kListed = 10;
    std::wstring unreadable;
    size_t count = 0;
    for (const RestoreTable& t : plan.tables)
        for (const std::wstring& line : t.contents.unreadable)
            if (++count <= kListed)
                unreadable += L"\r\n　" + file_name(t.path) + L" " + line;
    if (count > kListed)
        unreadable += L"\r\n　ほか " + std::to_wstring(count - kListed) + L" 行";
    if (count)
        text += L"\r\n\r\n読み取れないため元に戻さない行：" + unreadable;
    if (!last_run.empty())
        text += L"\r\n\r\n前回の実行：\r\n" + last_run;
    return text;
}

} // namespace

void frm_ZEIK::Restore_From_Backups() {
    const std::wstring folder = Get_BackupDir(Connection_Of(G_CN));
    if (folder.empty() || !Folder_Exists(folder)) {
        Show_Message(L"バックアップフォルダが見つかりません\r\n終了します", kFormCaption, MB_OK);
        return Unload();
    }
    // Reading the backups and the live tables takes long on large ones: the
    // window's thread keeps answering Windows meanwhile.
    Connection& cn = Connection_Of(G_CN);
    const int16_t shop = G_MiseID;
    RestorePlan plan;
    {
        RunInProgress work(*this);
        Run_Work([&] { plan = Plan_Restore(cn, shop, folder); });
    }
    for (const AppError& refused : plan.refused)
        Show_Message(refused.description(), kFormCaption, MB_OK | MB_ICONERROR);
    if (plan.tables.empty()) {
        if (plan.refused.empty())
            Show_Message(L"バックアップファイルがありません\r\n終了します", kFormCaption, MB_OK);
        return Unload();
    }
    size_t differing = 0;
    for (const RestoreTable& t : plan.tables)
        differing += t.differing;
    if (differing == 0) {
        Show_Message(L"バックアップと同じ内容のため、元に戻すものはありません\r\n終了します",
                     kFormCaption, MB_OK);
        return Unload();
    }
    if (Show_Message(question(plan, Last_Run_Line(folder)), kFormCaption,
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) != IDYES)
        return Unload();

    RunRecord record = Begin_Record(G_MiseID, kRestoreWord);
    for (const RestoreTable& t : plan.tables)
        record.tables.push_back({t.table, 0, file_name(t.path) + L"から"});
    std::vector<RestoredTable> restored;
    try {
        RunInProgress work(*this);
        Run_Work([&] { restored = Run_Restore(cn, shop, plan, folder); });
    } catch (...) {
        record.error = Current_Error();
        Append_Record(folder, record);
        throw;
    }
    std::wstring done = L"元に戻しました";
    for (size_t i = 0; i < restored.size(); ++i) {
        TableRecord& entry = record.tables[i];
        entry.rows = restored[i].rows;
        if (!restored[i].backup.empty())
            entry.note += L"、変更前を" + file_name(restored[i].backup) + L"に保存";
        done += L"\r\n" + table_label(restored[i].table) + L"：" +
                std::to_wstring(restored[i].rows) + L"件";
    }
    Append_Record(folder, record);
    Show_Message(done, kFormCaption, MB_OK);
    Unload();
}
