// The newest committed change undone from the files the record names, on a
// sandbox shop: the data columns come back stamped as a run stamps them,
// rows marked 9 stay, a restore can itself be undone, a file that is not
// whole is refused, a failure leaves everything as it was, and a change
// whose commit's answer was lost, or whose end was never recorded, is
// looked into before anything is undone.
#include "backup/table_backup.h"
#include "basics/error.h"
#include "jobs/restore_run.h"
#include "jobs/tax_run.h"
#include "support/shop_install.h"
#include "win32/system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

const std::wstring kFolder = ShopInstall::kBackupDir;
const std::wstring kDate = L"2026/12/12";
// Menus exempt, products exclusive rounded to 100 yen up: every table
// changes.
const RunChoices kEveryTable = {2, 0, 2, 1};
// The state kEveryTable's run leaves.
const Rows kMenusRun = {L"12|1|2|2026/12/12|2", L"12|2|2|2026/12/12|1", L"12|3|1|2026/11/30|9",
                        L"13|1|1|2026/12/01|1"};
const Rows kProductsRun = {L"12|0|2026/12/12|2", L"13|1|2026/12/01|1"};
const Rows kShopRun = {L"2026/12/12|2|1|2026/12/12|2"};
// After that run undone: the values before it, stamped with the date.
const Rows kMenusUndone = {L"12|1|1|2026/12/12|2", L"12|2|1|2026/12/12|1", L"12|3|1|2026/11/30|9",
                           L"13|1|1|2026/12/01|1"};
const Rows kProductsUndone = {L"12|1|2026/12/12|2", L"13|1|2026/12/01|1"};
const Rows kShopUndone = {L"<null>|1|2|2026/12/12|2"};

std::vector<size_t> counts(const RunRecord& record) {
    std::vector<size_t> rows;
    for (const auto& t : record.tables)
        rows.push_back(t.rows);
    return rows;
}

std::vector<std::wstring> files(const RunRecord& record) {
    std::vector<std::wstring> names;
    for (const auto& t : record.tables)
        names.push_back(t.file);
    return names;
}

class RestoreRunTest : public testing::Test {
  protected:
    void SetUp() override {
        Remove_Tree(kFolder);
        tmp_ = std::make_unique<ScopedDir>(kFolder);
        shop.add_shop_row(L"'2026/12/12'", L"1", L"2");
        shop.add_menus_and_products();
        open();
    }
    void TearDown() override { Set_MessageHook(nullptr); }
    void open() {
        cn = std::make_unique<Connection>();
        cn->Set_ConnectionString(shop.sandbox().main_connection());
        cn->Open();
    }
    // Through TDS only: the server starts again with the faults.
    void restart(const std::vector<std::wstring>& faults) {
        cn.reset();
        shop.restart_server(faults);
        open();
    }
    RunRecord run(const RunChoices& choices = kEveryTable) {
        return Run_Tax_Change(*cn, 12, choices, kDate, kFolder);
    }
    RunRecord restore() {
        return Run_Restore(*cn, 12, Plan_Restore(*cn, 12, kFolder), kFolder, kDate);
    }
    Rows everything(const wchar_t* table) {
        return shop.sandbox().rows(ShopInstall::kServer, L"mstori",
                                   std::wstring(L"SELECT * FROM ") + table +
                                       L" ORDER BY 1, 2, 3, 4");
    }
    void expect_shop(const Rows& menus, const Rows& products, const Rows& shop_row) {
        EXPECT_EQ(shop.menus(), menus);
        EXPECT_EQ(shop.products(), products);
        EXPECT_EQ(shop.shop_row(), shop_row);
    }
    std::wstring log() { return From_Ansi(Read_Bytes(kFolder + L"\\ZENOWA.LOG")); }

    ShopInstall shop;
    std::unique_ptr<Connection> cn;

  private:
    std::unique_ptr<ScopedDir> tmp_;
};

TEST_F(RestoreRunTest, RunThenRestoreGivesBackTheValuesStamped) {
    const RunRecord done = run();
    EXPECT_EQ(done.outcome, Outcome::Completed);
    EXPECT_EQ(counts(done), (std::vector<size_t>{2, 1, 1}));
    expect_shop(kMenusRun, kProductsRun, kShopRun);
    const auto plan = Plan_Restore(*cn, 12, kFolder);
    ASSERT_FALSE(plan.refused) << Utf8(plan.refused->description());
    EXPECT_EQ(plan.change.number, done.number);
    EXPECT_EQ(Change_Text(plan.change),
              done.started + L" 実行 技術=非課税 店販=外税 丸め=100円未満・切り上げ");
    ASSERT_EQ(plan.tables.size(), 3u);
    // Menus 1 and 2 (3 is marked 9), the product, the shop row.
    EXPECT_EQ(plan.tables[0].differing, 2u);
    EXPECT_EQ(plan.tables[1].differing, 1u);
    EXPECT_EQ(plan.tables[2].differing, 1u);
    const RunRecord restored = Run_Restore(*cn, 12, plan, kFolder, kDate);
    EXPECT_EQ(restored.outcome, Outcome::Completed);
    EXPECT_EQ(counts(restored), (std::vector<size_t>{2, 1, 1}));
    EXPECT_EQ(files(restored), (std::vector<std::wstring>{L"MTGIJU10%_1.CSV", L"MTTENP10%_1.CSV",
                                                          L"MTMISE10%_1.CSV"}));
    expect_shop(kMenusUndone, kProductsUndone, kShopUndone);
}

// Rows not yet on the processing date are stamped with it and flag 2, as a
// run's second statement does; rows marked 9 meanwhile stay and are counted.
TEST_F(RestoreRunTest, StampsRowsAndLeavesRowsMarkedNine) {
    run();
    shop.sandbox().run(ShopInstall::kServer, L"mstori",
                       L"UPDATE MTGIJU SET SaisyuKosinDate = '2026/12/10' WHERE GijutuID = 1;"
                       L"UPDATE MTGIJU SET SaisyuKosinFlg = 9 WHERE MiseID = 12 AND GijutuID = 2");
    const auto plan = Plan_Restore(*cn, 12, kFolder);
    ASSERT_EQ(plan.tables.size(), 3u);
    EXPECT_EQ(plan.tables[0].differing, 1u);
    EXPECT_EQ(plan.tables[0].marked, 1u);
    Run_Restore(*cn, 12, plan, kFolder, kDate);
    EXPECT_EQ(shop.menus(), (Rows{L"12|1|1|2026/12/12|2", L"12|2|2|2026/12/12|9",
                                  L"12|3|1|2026/11/30|9", L"13|1|1|2026/12/10|1"}));
}

// Between run and restore the host renames a menu and changes a price: the
// restore gives back only the data columns, so those stay.
TEST_F(RestoreRunTest, HostChangesToOtherColumnsSurvive) {
    run();
    shop.sandbox().run(ShopInstall::kServer, L"mstori",
                       L"UPDATE MTGIJU SET GijutuName = 'カット改', Price = 4950"
                       L" WHERE MiseID = 12 AND GijutuID = 1");
    EXPECT_EQ(counts(restore()), (std::vector<size_t>{2, 1, 1}));
    EXPECT_EQ(shop.menus(), kMenusUndone);
    EXPECT_EQ(shop.sandbox().rows(ShopInstall::kServer, L"mstori",
                                  L"SELECT GijutuName, Price FROM MTGIJU WHERE MiseID = 12"
                                  L" AND GijutuID = 1"),
              Rows{L"カット改|4950"});
}

// Run, restore, a run with other choices: the restore gives back the state
// before the second run, and a restore of that the second run's result.
TEST_F(RestoreRunTest, EachRestoreUndoesTheNewestChange) {
    run({1, kNoChoice, 0, 0});
    restore();
    const Rows menus = shop.menus(), products = shop.products(), shop_row = shop.shop_row();
    const RunRecord second = run();
    // The first backups stay as the first run wrote them; the second run's
    // state before it is its tables' next generations.
    // (The first run left the menus' values as they were, so the restore
    // backed up only the shop row.)
    EXPECT_EQ(files(second), (std::vector<std::wstring>{L"MTGIJU10%_1.CSV", L"MTTENP10%.CSV",
                                                        L"MTMISE10%_2.CSV"}));
    const Rows menus_second = everything(L"MTGIJU"), products_second = everything(L"MTTENP"),
               shop_second = everything(L"MTMISE");
    const RunRecord undo = restore();
    EXPECT_EQ(counts(undo), (std::vector<size_t>{2, 1, 1}));
    // The product the second run stamped first keeps its new stamp.
    EXPECT_NE(products, kProductsUndone);
    expect_shop(menus, kProductsUndone, shop_row);
    restore();
    EXPECT_EQ(everything(L"MTGIJU"), menus_second);
    EXPECT_EQ(everything(L"MTTENP"), products_second);
    EXPECT_EQ(everything(L"MTMISE"), shop_second);
}

// With nothing left to give back nothing is backed up or written.
TEST_F(RestoreRunTest, NothingDiffersChangesNothing) {
    run();
    shop.sandbox().run(ShopInstall::kServer, L"mstori",
                       L"UPDATE MTGIJU SET TaxFlg = 1; UPDATE MTTENP SET TaxFlg = 1;"
                       L"UPDATE MTMISE SET DenTeseOkDate = NULL, TaxMarutani = 1, TaxMaruFlg = 2");
    const auto plan = Plan_Restore(*cn, 12, kFolder);
    for (const auto& t : plan.tables)
        EXPECT_EQ(t.differing, 0u);
    EXPECT_TRUE(counts(Run_Restore(*cn, 12, plan, kFolder, kDate)).empty());
    EXPECT_FALSE(Exists(kFolder + L"\\MTGIJU10%_1.CSV"));
}

// The file the record names must be the one it recorded, whole; an older or
// another file never stands in for it, and nothing is undone then.
TEST_F(RestoreRunTest, FileNotAsRecordedIsRefused) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::wstring refusal;
    };
    const std::wstring menus = kFolder + L"\\MTGIJU10%.CSV";
    const Case cases[] = {
        {"CutShort",
         [&] {
             const std::string bytes = Read_Bytes(menus);
             Write_Bytes(menus, bytes.substr(0, bytes.size() - 2));
         },
         L"MTGIJU10%.CSVは読み込めません（記録と内容が違います）"},
        {"Edited",
         [&] {
             std::string bytes = Read_Bytes(menus);
             bytes[bytes.size() - 3] ^= 1;
             Write_Bytes(menus, bytes);
         },
         L"MTGIJU10%.CSVは読み込めません（記録と内容が違います）"},
        {"MovedAway", [&] { DeleteFileW(menus.c_str()); },
         L"MTGIJU10%.CSVは読み込めません（ファイルがありません）"},
        {"NoRecord", [&] { DeleteFileW((kFolder + L"\\ZENOWA.LOG").c_str()); },
         L"元に戻せる変更がZENOWA.LOGに記録されていません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Remove_Tree(kFolder);
        ScopedDir folder(kFolder);
        run();
        c.spoil();
        const auto plan = Plan_Restore(*cn, 12, kFolder);
        ASSERT_TRUE(plan.refused);
        EXPECT_EQ(plan.refused->description(), c.refusal);
        EXPECT_TRUE(plan.tables.empty());
    }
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
    Run_Restore(*cn, 12, plan, kFolder, kDate);
    const Rows menus = shop.menus();
    EXPECT_EQ(menus[0], menus_run[0]);
    EXPECT_EQ(menus[1], kMenusUndone[1]);
    EXPECT_EQ(shop.products(), kProductsUndone);
}

// Whatever fails during the restore, the tables stay as the run left them,
// and the failed restore's files are never taken for a change: the next
// restore still undoes the run.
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
            restart(c.faults);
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
    }
    EXPECT_NE(log().find(L"結果=エラー"), std::wstring::npos);
    if (SandboxDir::tds())
        restart({});
    else
        open();
    restore();
    expect_shop(kMenusUndone, kProductsUndone, kShopUndone);
}

// The commit's answer lost: the rows are read again on a new connection and
// what was found is returned and recorded, never "nothing changed" unseen.
TEST_F(RestoreRunTest, LostCommitAnswerIsLookedInto) {
    if (!SandboxDir::tds())
        GTEST_SKIP() << "faults of the TDS test server";
    restart({L"drop-after:request=commit"});
    const RunRecord in = run();
    EXPECT_EQ(in.outcome, Outcome::FoundIn);
    EXPECT_EQ(counts(in), (std::vector<size_t>{2, 1, 1}));
    ASSERT_TRUE(in.error);
    expect_shop(kMenusRun, kProductsRun, kShopRun);
    EXPECT_NE(log().find(L"結果=反映済み MTGIJU=2件 MTTENP=1件 MTMISE=1件"), std::wstring::npos);
    // The restore's commit too; and then it is itself the change undone.
    restart({L"drop-after:request=commit"});
    EXPECT_EQ(restore().outcome, Outcome::FoundIn);
    expect_shop(kMenusUndone, kProductsUndone, kShopUndone);

    restart({L"error:request=commit,number=9002"});
    const RunRecord out = run({1, kNoChoice, 0, 0});
    EXPECT_EQ(out.outcome, Outcome::FoundOut);
    EXPECT_EQ(counts(out), (std::vector<size_t>{0, 0}));
    expect_shop(kMenusUndone, kProductsUndone, kShopUndone);
    EXPECT_NE(log().find(L"結果=未反映 MTGIJU=0件 MTMISE=0件 エラー 9002"), std::wstring::npos);
    restart({});
    restore();
    expect_shop(kMenusRun, kProductsRun, kShopRun);
}

// The program died after the commit, before the end line: the next start
// finds the rows changed and records the change as in, so that it is the one
// undone; one that died before its commit is recorded as not in.
TEST_F(RestoreRunTest, UnrecordedEndIsSettledAtTheNextStart) {
    const auto drop_last_line = [&] {
        const std::string bytes = Read_Bytes(kFolder + L"\\ZENOWA.LOG");
        Write_Bytes(kFolder + L"\\ZENOWA.LOG",
                    bytes.substr(0, bytes.rfind("\r\n", bytes.size() - 3) + 2));
    };
    run({1, kNoChoice, 0, 0});
    const Rows menus = shop.menus(), shop_row = shop.shop_row();
    run();
    drop_last_line();
    const auto plan = Plan_Restore(*cn, 12, kFolder);
    EXPECT_EQ(plan.change.what, L"実行 技術=非課税 店販=外税 丸め=100円未満・切り上げ");
    EXPECT_NE(log().find(L"結果=反映済み MTGIJU=2件 MTTENP=1件 MTMISE=1件"), std::wstring::npos);
    Run_Restore(*cn, 12, plan, kFolder, kDate);
    expect_shop(menus, kProductsUndone, shop_row);

    // A run that fails, its end line lost as well.
    shop.sandbox().run(ShopInstall::kServer, L"mstori",
                       L"CREATE UNIQUE INDEX refuse ON MTGIJU(MiseID)"
                       L" WHERE MiseID = 12 AND TaxFlg = 2");
    EXPECT_THROW(run(), AppError);
    shop.sandbox().run(ShopInstall::kServer, L"mstori", L"DROP INDEX refuse");
    drop_last_line();
    EXPECT_EQ(Plan_Restore(*cn, 12, kFolder).change.what,
              L"復元 (" + plan.change.started + L"の変更を元に戻す)");
    EXPECT_NE(log().find(L"結果=未反映"), std::wstring::npos);
}

} // namespace
