#include "jobs/tax_run.h"

#include "backup/table_backup.h"
#include "basics/error.h"
#include "host/conversions.h"
#include "host/master_tables.h"
#include "jobs/jobs.h"
#include "jobs/change.h"
#include "jobs/settle.h"
#include "jobs/shop_context.h"
#include "win32/taskbar.h"

namespace {

// A backup that failed has shown its message and the run goes on, unless the
// server ended the run's transaction meanwhile: the changes would then be
// committed one by one, so the run ends here with nothing of it kept, and the
// report names what stopped the reading of the table when that is known.
void after_backup(Connection& cn, const BackupResult& backup) {
    if (backup.written || cn.Transaction_Still_Open())
        return;
    if (backup.read_error)
        throw *backup.read_error;
    throw AppError(kErrTransactionEnded,
                   L"サーバーがトランザクションを終了したため、処理を中止しました。");
}

// The taskbar button shows a backup's rows against the table's row count
// where the driver tells it, otherwise only that the run is working.
void show_backup_progress(unsigned long long rows, long long count) {
    if (count > 0 && rows <= static_cast<unsigned long long>(count))
        Show_Progress(TaskbarState::Normal, rows, static_cast<unsigned long long>(count));
    else
        Show_Progress(TaskbarState::Indeterminate);
}

// A backup routine's result, the taskbar button showing its rows meanwhile.
BackupResult with_progress(BackupResult (*routine)(Connection&, const std::wstring&,
                                                   const BackupProgress&),
                           Connection& cn, const std::wstring& folder) {
    Show_Progress(TaskbarState::Indeterminate);
    const BackupResult result = routine(cn, folder, show_backup_progress);
    // The statements that follow show no progress of their own.
    Show_Progress(TaskbarState::Indeterminate);
    return result;
}

// The table's backup, checked and recorded before its first change. With
// nobody to read the failure's message, a change that could not be undone
// is not made.
void backup(Connection& cn, const std::wstring& folder, MasterTable table,
            const BackupResult& result, RunRecord& record, Started started) {
    after_backup(cn, result);
    record.tables.push_back({table, 0, result.written ? result.file : L"", result.seal});
    Append_Backup(folder, record, result.file, result.notes);
    if (!result.written && started == Started::CommandLine)
        throw AppError(kErrBackupWrite,
                       result.file + L"の作成に失敗したため、何も変更せずに終了しました。");
}

constexpr const wchar_t* kUnchanged = L"変更なし";

// The code of a name in names (0 to 2), kNoChoice for "変更なし", nullopt
// for anything else.
std::optional<int16_t> code_of(const std::wstring& text, const std::array<ChoiceName, 3>& names) {
    if (text == kUnchanged)
        return kNoChoice;
    for (int16_t code = 0; code < 3; ++code)
        if (text == names[code].japanese)
            return code;
    return std::nullopt;
}

// The text after " key" up to the next space.
std::optional<std::wstring> field(const std::wstring& text, const std::wstring& key) {
    const size_t at = text.find(L" " + key + L"=");
    if (at == std::wstring::npos)
        return std::nullopt;
    const size_t start = at + key.size() + 2;
    return text.substr(start, text.find(L' ', start) - start);
}

} // namespace

std::wstring Category_Text(int16_t code) {
    return code >= 0 && code <= 2 ? kCategories[code].japanese : kUnchanged;
}

bool Chooses_Rounding(const RunChoices& c) {
    return (c.menus == kExclusiveTax || c.products == kExclusiveTax) && c.rounding_unit >= 0 &&
           c.rounding_unit <= 2 && c.rounding_method >= 0 && c.rounding_method <= 2;
}

std::wstring Rounding_Text(const RunChoices& c) {
    if (!Chooses_Rounding(c))
        return kUnchanged;
    return std::wstring(kUnits[c.rounding_unit].japanese) + L"・" +
           kMethods[c.rounding_method].japanese;
}

std::wstring Choices_Text(const RunChoices& c) {
    return std::wstring(kRunWord) + L" " + Table_Info(MasterTable::Giju).label + L"=" +
           Category_Text(c.menus) + L" " + Table_Info(MasterTable::Tenp).label + L"=" +
           Category_Text(c.products) + L" 丸め=" + Rounding_Text(c);
}

std::optional<RunChoices> Read_Choices(const std::wstring& text) {
    const auto menus = field(text, Table_Info(MasterTable::Giju).label);
    const auto products = field(text, Table_Info(MasterTable::Tenp).label);
    const auto rounding = field(text, L"丸め");
    if (!text.starts_with(kRunWord) || !menus || !products || !rounding)
        return std::nullopt;
    RunChoices c;
    const auto m = code_of(*menus, kCategories), p = code_of(*products, kCategories);
    if (!m || !p)
        return std::nullopt;
    c.menus = *m;
    c.products = *p;
    const size_t dot = rounding->find(L'・');
    if (*rounding != kUnchanged) {
        const auto unit =
            dot == std::wstring::npos ? std::nullopt : code_of(rounding->substr(0, dot), kUnits);
        const auto method =
            dot == std::wstring::npos ? std::nullopt : code_of(rounding->substr(dot + 1), kMethods);
        if (!unit || !method || *unit == kNoChoice || *method == kNoChoice)
            return std::nullopt;
        c.rounding_unit = *unit;
        c.rounding_method = *method;
    }
    // Rounding is written with exclusive tax and only then.
    if (Chooses_Rounding(c) != (*rounding != kUnchanged))
        return std::nullopt;
    return c;
}

RunRecord Run_Tax_Change(Connection& cn, int16_t shop, const RunChoices& choices,
                         const std::wstring& date, const std::wstring& folder, Started started) {
    Settle_Record(cn, shop, folder);
    const std::wstring what =
        Choices_Text(choices) + (started == Started::CommandLine ? L" 起動=コマンドライン" : L"");
    RunRecord begun = Begin_Record(shop, what);
    begun.date = date;
    return Run_Change(cn, begun, folder, [&](RunRecord& record) {
        Check_SyoriDate(cn, shop, date);
        if (choices.menus != kNoChoice) {
            backup(cn, folder, MasterTable::Giju, with_progress(Backup_Giju, cn, folder), record,
                   started);
            record.tables.back().rows = GijuJob(cn, shop, choices.menus, date);
        }
        if (choices.products != kNoChoice) {
            backup(cn, folder, MasterTable::Tenp, with_progress(Backup_Tenp, cn, folder), record,
                   started);
            record.tables.back().rows = TenJob(cn, shop, choices.products, date);
        }
        backup(cn, folder, MasterTable::Mise, with_progress(Backup_Mise, cn, folder), record,
               started);
        // MiseJob changes the same row again.
        record.tables.back().rows = MiseJob2(cn, shop, date);
        if (choices.menus == kExclusiveTax || choices.products == kExclusiveTax)
            MiseJob(cn, shop, choices.rounding_unit, choices.rounding_method, date);
    });
}
