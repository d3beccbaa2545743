#include "jobs/tax_run.h"

#include "backup/table_backup.h"
#include "common/error.h"
#include "common/helpers.h"
#include "jobs/jobs.h"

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

// The rows a job's two statements change: the shop's rows not marked 9 with
// a date to compare (a null date matches neither statement).
size_t rows_to_change(Connection& cn, MasterTable table, int16_t shop) {
    Recordset rs;
    rs.Open(std::wstring(L"SELECT COUNT(*) From ") + Table_Name(table) +
                L" Where SaisyuKosinFlg <> 9 and SaisyuKosinDate IS NOT NULL and MiseID = " +
                Int_Text(shop),
            cn, CursorType::ForwardOnly);
    const FieldValue count = rs.Field(0);
    const double* number = std::get_if<double>(&count);
    const size_t rows = number ? static_cast<size_t>(*number) : 0;
    rs.Close();
    return rows;
}

// The table's backup, checked, and its entry in the run's record.
void backup(Connection& cn, MasterTable table, int16_t shop, const BackupResult& result,
            std::vector<TableRecord>* tables) {
    after_backup(cn, result);
    if (!tables)
        return;
    const wchar_t* note = result.existed   ? L"バックアップ既存"
                          : result.written ? L"バックアップ作成"
                                           : L"バックアップ失敗";
    tables->push_back({table, rows_to_change(cn, table, shop), note});
}

const wchar_t* category_text(int16_t code) {
    static const wchar_t* names[] = {L"外税", L"内税", L"非課税"};
    return code >= 0 && code <= 2 ? names[code] : L"変更なし";
}

} // namespace

std::wstring Choices_Text(const RunChoices& c) {
    static const wchar_t* units[] = {L"1円未満", L"10円未満", L"100円未満"};
    static const wchar_t* methods[] = {L"切り捨て", L"切り上げ", L"四捨五入"};
    std::wstring rounding = L"変更なし";
    if ((c.menus == kExclusiveTax || c.products == kExclusiveTax) && c.rounding_unit >= 0 &&
        c.rounding_unit <= 2 && c.rounding_method >= 0 && c.rounding_method <= 2)
        rounding = std::wstring(units[c.rounding_unit]) + L"・" + methods[c.rounding_method];
    return std::wstring(kRunWord) + L" 技術=" + category_text(c.menus) + L" 店販=" +
           category_text(c.products) + L" 丸め=" + rounding;
}

void Run_Tax_Change(Connection& cn, int16_t shop, const RunChoices& choices,
                    const std::wstring& date, const std::wstring& folder,
                    std::vector<TableRecord>* tables) {
    Transaction transaction(cn);
    if (choices.menus != kNoChoice) {
        backup(cn, MasterTable::Giju, shop, with_progress(Backup_Giju, cn, folder), tables);
        GijuJob(cn, shop, choices.menus, date);
    }
    if (choices.products != kNoChoice) {
        backup(cn, MasterTable::Tenp, shop, with_progress(Backup_Tenp, cn, folder), tables);
        TenJob(cn, shop, choices.products, date);
    }
    backup(cn, MasterTable::Mise, shop, with_progress(Backup_Mise, cn, folder), tables);
    MiseJob2(cn, shop, date);
    if (choices.menus == kExclusiveTax || choices.products == kExclusiveTax)
        MiseJob(cn, shop, choices.rounding_unit, choices.rounding_method, date);
    transaction.Commit();
}
