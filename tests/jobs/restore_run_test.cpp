// A run undone from its backups on a sandbox shop: every value of the
// shop's rows in the changed columns comes back, nothing else moves, a
// restore can itself be undone, and a failure leaves everything as it was.
#include "backup/table_backup.h"
#include "common/error.h"
#include "jobs/restore_run.h"
#include "jobs/tax_run.h"
#include "support/shop_install.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

const std::wstring kFolder = ShopInstall::kBackupDir;

class RestoreRunTest : public testing::Test {
  protected:
    void SetUp() override {
        Remove_Tree(kFolder);
        tmp_ = std::make_unique<ScopedDir>(kFolder);
        shop.add_shop_row(L"'2026/12/12'", L"1", L"2");
        shop.add_menus_and_products();
        open();
    }
    void open() {
        cn = std::make_unique<Connection>();
        cn->Set_ConnectionString(shop.sandbox().main_connection());
        cn->Open();
    }
    // Menus exempt, products exclusive rounded to 100 yen up: every table
    // changes.
    void run() { Run_Tax_Change(*cn, 12, {2, 0, 2, 1}, L"2026/12/12", kFolder); }
    std::vector<RestoredTable> restore() {
        return Run_Restore(*cn, 12, Plan_Restore(*cn, 12, kFolder), kFolder);
    }
    // Each table's whole backup as bytes, written now under the next name.
    std::vector<std::string> backups_now() {
        std::vector<std::string> files;
        for (MasterTable table : kMasterTables)
            files.push_back(Read_Bytes(Backup_As_New(*cn, kFolder, table)));
        return files;
    }
    std::vector<std::string> backups_of_generation(int generation) {
        std::vector<std::string> files;
        for (MasterTable table : kMasterTables)
            files.push_back(Read_Bytes(Backup_Generation_Path(kFolder, table, generation)));
        return files;
    }
    Rows everything(const wchar_t* table) {
        return shop.sandbox().rows(ShopInstall::kServer, L"mstori",
                                   std::wstring(L"SELECT * FROM ") + table +
                                       L" ORDER BY 1, 2, 3, 4");
    }

    ShopInstall shop;
    std::unique_ptr<Connection> cn;

  private:
    std::unique_ptr<ScopedDir> tmp_;
};

std::vector<size_t> counts(const std::vector<RestoredTable>& restored) {
    std::vector<size_t> rows;
    for (const auto& t : restored)
        rows.push_back(t.rows);
    return rows;
}

// The run's own backups, taken again after the restore, are the same bytes:
// every value of every row, the other shops' and the other columns' too.
TEST_F(RestoreRunTest, RunThenRestoreGivesBackEveryValue) {
    run();
    const auto plan = Plan_Restore(*cn, 12, kFolder);
    ASSERT_EQ(plan.tables.size(), 3u);
    EXPECT_TRUE(plan.refused.empty());
    // Menus 1 and 2 (3 is marked 9), the product, the shop row.
    EXPECT_EQ(plan.tables[0].differing, 2u);
    EXPECT_EQ(plan.tables[1].differing, 1u);
    EXPECT_EQ(plan.tables[2].differing, 1u);
    const auto restored = Run_Restore(*cn, 12, plan, kFolder);
    EXPECT_EQ(counts(restored), (std::vector<size_t>{2, 1, 1}));
    EXPECT_EQ(restored[0].backup, Backup_Generation_Path(kFolder, MasterTable::Giju, 1));

    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(shop.products(), ShopInstall::kProductsBefore);
    EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
    EXPECT_EQ(backups_now(), backups_of_generation(0));
}

// Between run and restore the host renames a menu and changes a price: the
// restore gives back only the changed columns, so those stay.
TEST_F(RestoreRunTest, HostChangesToOtherColumnsSurvive) {
    run();
    shop.sandbox().run(ShopInstall::kServer, L"mstori",
                       L"UPDATE MTGIJU SET GijutuName = 'カット改', Price = 4950"
                       L" WHERE MiseID = 12 AND GijutuID = 1");
    EXPECT_EQ(counts(restore()), (std::vector<size_t>{2, 1, 1}));
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(shop.sandbox().rows(ShopInstall::kServer, L"mstori",
                                  L"SELECT GijutuName, Price FROM MTGIJU WHERE MiseID = 12"
                                  L" AND GijutuID = 1"),
              Rows{L"カット改|4950"});
}

// A second restore reads the first one's backups and gives back the run's
// result; a third gives back the state before the run again.
TEST_F(RestoreRunTest, RestoreOfARestore) {
    run();
    const Rows menus_run = everything(L"MTGIJU"), products_run = everything(L"MTTENP"),
               shop_run = everything(L"MTMISE");
    restore();
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(counts(restore()), (std::vector<size_t>{2, 1, 1}));
    EXPECT_EQ(everything(L"MTGIJU"), menus_run);
    EXPECT_EQ(everything(L"MTTENP"), products_run);
    EXPECT_EQ(everything(L"MTMISE"), shop_run);
    EXPECT_EQ(backups_of_generation(2), backups_of_generation(0));
    restore();
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
}

// With nothing left to give back nothing is backed up or written.
TEST_F(RestoreRunTest, NothingDiffersChangesNothing) {
    run();
    restore();
    for (MasterTable table : kMasterTables)
        Write_Bytes(Backup_Generation_Path(kFolder, table, 2),
                    Read_Bytes(Backup_Generation_Path(kFolder, table, 0)));
    const auto plan = Plan_Restore(*cn, 12, kFolder);
    for (const auto& t : plan.tables)
        EXPECT_EQ(t.differing, 0u);
    EXPECT_EQ(counts(Run_Restore(*cn, 12, plan, kFolder)), (std::vector<size_t>{0, 0, 0}));
    EXPECT_FALSE(Exists(Backup_Generation_Path(kFolder, MasterTable::Giju, 3)));
}

// A file that cannot be read is refused on its own; the others are read.
TEST_F(RestoreRunTest, RefusedFileLeavesItsTableAlone) {
    run();
    Write_Bytes(Backup_Generation_Path(kFolder, MasterTable::Tenp, 0), "MiseID\tTaxFlg\r\n");
    const auto plan = Plan_Restore(*cn, 12, kFolder);
    ASSERT_EQ(plan.refused.size(), 1u);
    EXPECT_EQ(plan.refused[0].description(),
              L"MTTENP10%.CSVは読み込めません（見出しが表の列と一致しません）");
    ASSERT_EQ(plan.tables.size(), 2u);
    Run_Restore(*cn, 12, plan, kFolder);
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_NE(shop.products(), ShopInstall::kProductsBefore);
}

// A menu name holding a TAB splits that menu's line in the backup: it is
// listed, not guessed at, and keeps the run's values; the others come back.
TEST_F(RestoreRunTest, SplitLineOfTheShopIsLeftAsItIs) {
    shop.sandbox().run(ShopInstall::kServer, L"mstori",
                       L"UPDATE MTGIJU SET GijutuName = 'カット' || char(9) || 'ブロー'"
                       L" WHERE MiseID = 12 AND GijutuID = 1");
    run();
    const Rows menus_run = shop.menus();
    const auto plan = Plan_Restore(*cn, 12, kFolder);
    ASSERT_EQ(plan.tables.size(), 3u);
    EXPECT_EQ(plan.tables[0].contents.unreadable,
              std::vector<std::wstring>{L"2行目 (GlobalID=1 MiseID=12 GijutuID=1 ShumokuID=1)"});
    EXPECT_EQ(plan.tables[0].differing, 1u);
    Run_Restore(*cn, 12, plan, kFolder);
    const Rows menus = shop.menus();
    EXPECT_EQ(menus[0], menus_run[0]);
    EXPECT_EQ(menus[1], ShopInstall::kMenusBefore[1]);
    EXPECT_EQ(shop.products(), ShopInstall::kProductsBefore);
}

// Whatever fails during the restore, the tables stay as the run left them
// and no backup of the restore remains.
TEST_F(RestoreRunTest, FailureLeavesEverythingAsBefore) {
    struct Case {
        const char* name;
        // Of the TDS test server; none: an index refuses menu 2's value once
        // menu 1 got its own back.
        std::vector<std::wstring> faults;
        long number;
    };
    const Case cases[] = {
        {"IndexRefusesAnUpdate", {}, SandboxDir::tds() ? 2627 : 19},
        {"ServerRefusesTheUpdate", {L"error:match=UPDATE MSTORI.dbo.MTTENP,number=547"}, 547},
        {"ServerRefusesTheCommit", {L"error:request=commit,number=9002"}, 9002},
        {"ConnectionDropped", {L"drop:match=UPDATE MSTORI.dbo.MTMISE"}, 20017},
    };
    run();
    const Rows menus = everything(L"MTGIJU"), products = everything(L"MTTENP"),
               shop_row = everything(L"MTMISE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.faults.empty()) {
            shop.sandbox().run(ShopInstall::kServer, L"mstori",
                               L"CREATE UNIQUE INDEX refuse ON MTGIJU(TaxFlg)"
                               L" WHERE MiseID = 12 AND GijutuID IN (2, 3)");
        } else {
            if (!SandboxDir::tds())
                continue;
            cn.reset();
            shop.restart_server(c.faults);
            open();
        }
        try {
            restore();
            ADD_FAILURE() << "the restore completed";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), c.number) << Utf8(e.description());
        }
        if (c.faults.empty())
            shop.sandbox().run(ShopInstall::kServer, L"mstori", L"DROP INDEX refuse");
        EXPECT_EQ(everything(L"MTGIJU"), menus);
        EXPECT_EQ(everything(L"MTTENP"), products);
        EXPECT_EQ(everything(L"MTMISE"), shop_row);
        for (MasterTable table : kMasterTables)
            EXPECT_FALSE(Exists(Backup_Generation_Path(kFolder, table, 1)));
    }
    // Without faults the restore then goes through.
    cn.reset();
    if (SandboxDir::tds())
        shop.restart_server({});
    open();
    restore();
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
}

} // namespace
