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

} // namespace

void Run_Tax_Change(Connection& cn, int16_t shop, const RunChoices& choices,
                    const std::wstring& date, const std::wstring& folder) {
    Transaction transaction(cn);
    if (choices.menus != -1) {
        after_backup(cn, Backup_Giju(cn, folder));
        GijuJob(cn, shop, choices.menus, date);
    }
    if (choices.products != -1) {
        after_backup(cn, Backup_Tenp(cn, folder));
        TenJob(cn, shop, choices.products, date);
    }
    after_backup(cn, Backup_Mise(cn, folder));
    MiseJob2(cn, shop, date);
    if (choices.menus == 0 || choices.products == 0)
        MiseJob(cn, shop, choices.rounding_unit, choices.rounding_method, date);
    transaction.Commit();
}
