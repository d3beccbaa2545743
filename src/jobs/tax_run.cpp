#include "jobs/tax_run.h"

#include "backup/table_backup.h"
#include "common/error.h"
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

BackupResult backup(BackupResult (*routine)(Connection&, const std::wstring&,
                                            const BackupProgress&),
                    Connection& cn, const std::wstring& folder) {
    Show_Progress(TaskbarState::Indeterminate);
    const BackupResult result = routine(cn, folder, show_backup_progress);
    // The statements that follow show no progress of their own.
    Show_Progress(TaskbarState::Indeterminate);
    return result;
}

} // namespace

void Run_Tax_Change(Connection& cn, int16_t shop, const RunChoices& choices,
                    const std::wstring& date, const std::wstring& folder) {
    Transaction transaction(cn);
    if (choices.menus != kNoChoice) {
        after_backup(cn, backup(Backup_Giju, cn, folder));
        GijuJob(cn, shop, choices.menus, date);
    }
    if (choices.products != kNoChoice) {
        after_backup(cn, backup(Backup_Tenp, cn, folder));
        TenJob(cn, shop, choices.products, date);
    }
    after_backup(cn, backup(Backup_Mise, cn, folder));
    MiseJob2(cn, shop, date);
    if (choices.menus == kExclusiveTax || choices.products == kExclusiveTax)
        MiseJob(cn, shop, choices.rounding_unit, choices.rounding_method, date);
    transaction.Commit();
}
