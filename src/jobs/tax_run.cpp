#include "jobs/tax_run.h"

#include "backup/table_backup.h"
#include "jobs/jobs.h"

void Run_Tax_Change(Connection& cn, int16_t shop, const RunChoices& choices,
                    const std::wstring& date, const std::wstring& folder) {
    Transaction transaction(cn);
    if (choices.menus != -1) {
        Backup_Giju(cn, folder);
        GijuJob(cn, shop, choices.menus, date);
    }
    if (choices.products != -1) {
        Backup_Tenp(cn, folder);
        TenJob(cn, shop, choices.products, date);
    }
    Backup_Mise(cn, folder);
    MiseJob2(cn, shop, date);
    if (choices.menus == 0 || choices.products == 0)
        MiseJob(cn, shop, choices.rounding_unit, choices.rounding_method, date);
    transaction.Commit();
}
