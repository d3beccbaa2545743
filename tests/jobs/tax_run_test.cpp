// The run's database work on a sandbox shop: a backup failure after which
// the server no longer holds the run's transaction.
#include "common/error.h"
#include "jobs/tax_run.h"
#include "support/raised.h"
#include "support/read_lock.h"
#include "support/shop_install.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

class TaxRunTest : public testing::Test {
  protected:
    void SetUp() override {
        Remove_Tree(ShopInstall::kBackupDir);
        tmp_ = std::make_unique<ScopedDir>(ShopInstall::kBackupDir);
        shop.add_shop_row(L"'2026/12/12'", L"1", L"2");
        shop.add_menus_and_products();
        cn.Set_ConnectionString(shop.sandbox().main_connection());
        cn.Open();
    }
    void TearDown() override { Set_MessageHook(nullptr); }

    ShopInstall shop;
    Connection cn;
    std::vector<std::wstring> shown;

  private:
    std::unique_ptr<ScopedDir> tmp_;
};

// A folder in the way of the menus' backup file makes that backup fail.
// While its message shows, the server ends the transaction (as it does for
// a deadlock victim or a broken connection): the run must stop, and no
// change may remain.
TEST_F(TaxRunTest, TransactionEndedDuringAFailedBackupEndsTheRun) {
    ScopedDir in_the_way(ShopInstall::Backup_File(L"MTGIJU10%.CSV.tmp"));
    Set_MessageHook([&](const std::wstring& text, const std::wstring&, unsigned) {
        shown.push_back(text);
        cn.Execute(L"ROLLBACK");
        return IDOK;
    });
    const auto e = Raised_By([&] {
        Run_Tax_Change(cn, 12, {1, 2, 0, 0}, L"2026/12/12", ShopInstall::kBackupDir);
    });
    EXPECT_TRUE(e) << "the run went on outside its transaction";
    if (e) {
        EXPECT_EQ(e->number(), kErrTransactionEnded) << Utf8(e->description());
    }
    EXPECT_EQ(shown, std::vector<std::wstring>{L"MTGIJU10%.CSVの作成に失敗しました"});
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(shop.products(), ShopInstall::kProductsBefore);
    EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
}

// With the transaction still open, a backup that could not be written only
// shows its message and the run completes.
TEST_F(TaxRunTest, FailedBackupWithTheTransactionOpenLetsTheRunGoOn) {
    ScopedDir in_the_way(ShopInstall::Backup_File(L"MTGIJU10%.CSV.tmp"));
    Set_MessageHook([&](const std::wstring& text, const std::wstring&, unsigned) {
        shown.push_back(text);
        return IDOK;
    });
    Run_Tax_Change(cn, 12, {1, -1, 0, 0}, L"2026/12/12", ShopInstall::kBackupDir);
    EXPECT_EQ(shown, std::vector<std::wstring>{L"MTGIJU10%.CSVの作成に失敗しました"});
    EXPECT_NE(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_NE(shop.shop_row(), ShopInstall::kShopBefore);
}

// Another program reads the menus through the commit and lets go shortly
// after the commit gave up: the run reports the driver's own error, and
// nothing of it is in the database.
TEST_F(TaxRunTest, CommitRefusedByALockLeavesTheShopAsItWas) {
    if (SandboxDir::tds())
        GTEST_SKIP() << "a read lock on the SQLite file; through the TDS test server the "
                        "server's own faults end a commit";
    Connection writer;
    writer.Set_ConnectionTimeout(1); // the sandbox driver gives up after about 2 s
    writer.Set_ConnectionString(shop.sandbox().main_connection());
    writer.Open();
    Set_MessageHook([&](const std::wstring& text, const std::wstring&, unsigned) {
        shown.push_back(text);
        return IDOK;
    });
    {
        ReadLock lock(shop.sandbox().main_connection(), L"SELECT * FROM MSTORI.dbo.MTGIJU");
        lock.release_after(3000);
        const auto e = Raised_By([&] {
            Run_Tax_Change(writer, 12, {0, 2, 1, 2}, L"2026/12/12", ShopInstall::kBackupDir);
        });
        EXPECT_TRUE(e) << "the run committed while the lock was held";
        if (e) {
            EXPECT_EQ(e->number(), 5) << Utf8(e->description());
            EXPECT_NE(e->description().find(L"database is locked"), std::wstring::npos);
        }
    } // the lock is let go here at the latest
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(shop.products(), ShopInstall::kProductsBefore);
    EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
}

} // namespace
