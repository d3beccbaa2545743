#include "command/command_program.h"

#include "backup/backup_dir.h"
#include "command/command_report.h"
#include "flows/exit_code.h"
#include "flows/restore_flow.h"
#include "flows/run_flow.h"
#include "flows/start_up.h"
#include "host/connections.h"
#include "jobs/run_preview.h"
#include "jobs/settle.h"
#include "win32/system.h"
#include "win32/taskbar.h"
#include "window/error_report.h"
#include "window/layout.h"
#include "version.h"

#include <windows.h>

namespace {

const wchar_t* mode_word(Mode mode) {
    switch (mode) {
    case Mode::Check:
        return L"check";
    case Mode::Run:
        return L"run";
    case Mode::RestoreYes:
        return L"restore";
    case Mode::Status:
        return L"status";
    default:
        return L"usage";
    }
}

void report_change(Command_Report& report, const RunRecord& change) {
    report.Value(L"change", change.number);
    report.Value(L"started", change.started);
    report.Value(L"what", change.what);
    report.Value(L"outcome", Outcome_Text(change.outcome));
    for (const TableRecord& t : change.tables) {
        report.Value(L"rows." + Table_Info(t.table).short_name, std::to_wstring(t.rows));
        report.Value(L"backup." + Table_Info(t.table).short_name, t.file);
    }
}

// The change a flow recorded in folder, when there is a new one.
void report_new_change(Command_Report& report, const std::wstring& folder, int16_t shop,
                       const std::optional<RunRecord>& before) {
    const auto after = Newest_Change(folder, shop);
    if (after && (!before || before->number != after->number))
        report_change(report, *after);
}

// The backup folder, or the refusal written down.
std::wstring backup_folder(Command_Report& report, Connection& cn) {
    const std::wstring folder = Get_BackupDir(cn);
    if (folder.empty())
        report.Text(L"バックアップフォルダが見つかりません");
    else
        report.Value(L"folder", folder);
    return folder;
}

void report_choices(Command_Report& report, const RunChoices& choices) {
    report.Value(L"menus", Category_Text(choices.menus));
    report.Value(L"products", Category_Text(choices.products));
    report.Value(L"rounding", Rounding_Text(choices));
}

int check(Command_Report& report, Operator& op, const Shop& shop, const RunChoices& choices) {
    Connection& cn = Connection_Of(shop.CN);
    const std::wstring& date = shop.mise.SyoriDate;
    report_choices(report, choices);
    if (date.empty()) {
        op.Notice(L"処理日付が取得できないため実行できません");
        return kExitRefused;
    }
    report.Value(L"date", date);
    if (backup_folder(report, cn).empty())
        return kExitRefused;
    const RunPreview preview = Preview_Run(cn, shop.setting.MiseID, choices, date);
    std::wstring text = L"実行すると次のように変わります（まだ何も変更していません）";
    for (const TablePreview& t : preview.tables) {
        const std::wstring& name = Table_Info(t.table).short_name;
        report.Value(L"rows." + name, std::to_wstring(t.change));
        report.Value(L"kept." + name, std::to_wstring(t.keep));
        text += L"\r\n" + Table_Info(t.table).label + L"：変更 " + std::to_wstring(t.change) +
                L"件、そのまま " + std::to_wstring(t.keep) +
                L"件（SaisyuKosinFlg が 9、または SaisyuKosinDate のない行）";
    }
    for (const ShopValue& v : preview.shop_row) {
        report.Value(L"shop." + v.column + L".before", v.before);
        report.Value(L"shop." + v.column + L".after", v.after);
        text += L"\r\n店舗の " + v.column + L"：" + v.before + L" → " + v.after;
    }
    report.Text(text);
    return kExitDone;
}

int run(Command_Report& report, Operator& op, const Shop& shop, const RunChoices& choices) {
    Connection& cn = Connection_Of(shop.CN);
    report_choices(report, choices);
    const std::wstring folder = backup_folder(report, cn);
    if (folder.empty())
        return kExitRefused;
    const auto before = Newest_Change(folder, shop.setting.MiseID);
    const std::optional<int> code =
        Run_Flow(op, cn, shop.setting.MiseID, shop.mise.SyoriDate, choices, Started::CommandLine);
    report_new_change(report, folder, shop.setting.MiseID, before);
    return code.value_or(kExitRefused);
}

int restore(Command_Report& report, Operator& op, const Shop& shop) {
    Connection& cn = Connection_Of(shop.CN);
    const std::wstring folder = backup_folder(report, cn);
    if (folder.empty())
        return kExitRefused;
    const auto before = Newest_Change(folder, shop.setting.MiseID);
    const int code = Restore_Flow(op, cn, shop.setting.MiseID, shop.mise.SyoriDate);
    report_new_change(report, folder, shop.setting.MiseID, before);
    return code;
}

// The newest change of the shop, its outcome settled first as a run or a
// restore would settle it.
int status(Command_Report& report, const Shop& shop) {
    Connection& cn = Connection_Of(shop.CN);
    const std::wstring folder = backup_folder(report, cn);
    if (folder.empty())
        return kExitRefused;
    Settle_Record(cn, shop.setting.MiseID, folder);
    const auto change = Newest_Change(folder, shop.setting.MiseID);
    if (!change) {
        report.Text(L"この店舗の変更は ZENOWA.LOG に記録されていません");
        return kExitRefused;
    }
    report_change(report, *change);
    std::wstring text =
        L"最後の変更：" + Change_Text(*change) + L"\r\n結果：" + Outcome_Text(change->outcome);
    for (const TableRecord& t : change->tables)
        text += L"\r\n" + Table_Info(t.table).label + L"：" + std::to_wstring(t.rows) + L"件";
    report.Text(text);
    return change->outcome == Outcome::Unfinished ? kExitUnknown : Exit_Code(change->outcome);
}

int work(Command_Report& report, Unattended_Operator& op, const CommandLine& line) {
    std::optional<Shop> shop = Start_Up(op);
    if (!shop)
        return kExitRefused;
    report.Value(L"shop", std::to_wstring(shop->setting.MiseID));
    int code = kExitDone;
    switch (line.mode) {
    case Mode::Check:
        code = check(report, op, *shop, line.choices);
        break;
    case Mode::Run:
        code = run(report, op, *shop, line.choices);
        break;
    case Mode::RestoreYes:
        code = restore(report, op, *shop);
        break;
    default:
        code = status(report, *shop);
        break;
    }
    L_End_CN(shop->CN);
    return code;
}

} // namespace

int Run_Command(const CommandLine& line) {
    Command_Report report;
    if (line.mode == Mode::Usage || line.mode == Mode::Error) {
        const std::wstring text =
            (line.mode == Mode::Error ? line.error + L"\r\n\r\n" : L"") + Usage_Text();
        // /? from a shortcut or Win+R has no console: the usage in a box,
        // as someone asked for it. A usage error never waits for anyone.
        if (line.mode == Mode::Usage && !Standard_Output_Present())
            Show_Message(text, kFormCaption, MB_OK);
        else
            Write_Standard_Output(text + L"\r\n");
        return line.mode == Mode::Usage ? kExitDone : kExitUsage;
    }
    report.Value(L"mode", mode_word(line.mode));
    report.Value(L"version", ZENOWA_VERSION_TEXT_W);
    if (!report.Open(line.out)) {
        Write_Standard_Output(L"結果のファイルを作成できません: " + line.out + L"\r\n");
        return kExitUsage;
    }
    Unattended_Operator op(report);
    // Whatever would show a message box (the settings check, a backup's
    // failure, the error report) is written down instead.
    Set_MessageHook([&report](const std::wstring& text, const std::wstring&, unsigned int flags) {
        report.Text(text);
        return (flags & MB_YESNO) ? IDNO : IDOK;
    });
    // The taskbar's progress needs COM on this thread, window or not.
    Com_Thread com;
    int code = kExitDone;
    try {
        code = work(report, op, line);
    } catch (...) {
        code = Failure_Exit_Code();
        Report_Error(Current_Error());
    }
    Set_MessageHook({});
    return report.Finish(code);
}
