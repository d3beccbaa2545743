// What a backup tells of its progress: the rows written so far, rising to
// every row of the table, against the count the driver gives (or none).
#include "backup/table_backup.h"
#include "support/shop_install.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Told {
    unsigned long long rows;
    long long count;
};

TEST(BackupProgress, RowsRiseToTheWholeTable) {
    constexpr unsigned long long kRows = 20004; // bulk rows and the shops' four
    ShopInstall shop;
    ScopedDir tmp(ShopInstall::kBackupDir);
    MessageRecorder messages;
    shop.add_menus_and_products();
    shop.sandbox().run(ShopInstall::kServer, L"mstori",
                       L"INSERT INTO MTGIJU WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1"
                       L" FROM n WHERE i < 20000) SELECT 1, 14, i, 1, 'カット' || i, 4400, 1,"
                       L" '2026/12/01', 1 FROM n");
    Connection cn;
    cn.Set_ConnectionString(shop.sandbox().main_connection());
    cn.Open();

    std::vector<Told> told;
    const auto progress = [&](unsigned long long rows, long long count) {
        told.push_back({rows, count});
    };
    ASSERT_TRUE(Backup_Giju(cn, ShopInstall::kBackupDir, progress).written);
    ASSERT_GE(told.size(), 2u) << "more than once for a table this size";
    for (size_t i = 0; i < told.size(); ++i) {
        EXPECT_TRUE(told[i].count == -1 || told[i].count == static_cast<long long>(kRows))
            << told[i].count;
        if (i > 0) {
            EXPECT_LT(told[i - 1].rows, told[i].rows);
        }
    }
    EXPECT_EQ(told.back().rows, kRows);
    EXPECT_TRUE(messages.shown().empty());

    // With the first backup there, the next generation tells its rows alike.
    told.clear();
    EXPECT_TRUE(Backup_Giju(cn, ShopInstall::kBackupDir, progress).written);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().rows, kRows);
}

} // namespace
