// The run's database work on a sandbox shop: a backup failure after which
// the server no longer holds the run's transaction.
#include "common/error.h"
#include "jobs/tax_run.h"
#include "support/shop_install.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

constexpr const wchar_t* kTmp = L"C:\\ZELK\\TMP";

class TaxRunTest : public testing::Test {
  protected:
    void SetUp() override {
        Remove_Tree(kTmp);
        tmp_ = std::make_unique<ScopedDir>(kTmp);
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
// While its message shows, the server ends the transaction (as it does for a
// deadlock victim or a broken connection): the run must stop, and no change
// may remain.
TEST_F(TaxRunTest, TransactionEndedDuringAFailedBackupEndsTheRun) {
    ScopedDir in_the_way(std::wstring(kTmp) + L"\\MTGIJU10%.CSV.tmp");
    Set_MessageHook([&](const std::wstring& text, const std::wstring&, unsigned) {
        shown.push_back(text);
        cn.Execute(L"ROLLBACK");
        return IDOK;
    });
    EXPECT_THROW(Run_Tax_Change(cn, 12, {1, 2, 0, 0}, L"2026/12/12", kTmp), AppError);
    EXPECT_EQ(shown, std::vector<std::wstring>{L"MTGIJU10%.CSVの作成に失敗しました"});
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(shop.products(), ShopInstall::kProductsBefore);
    EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
}

// With the transaction still open, a backup that could not be written only
// shows its message and the run completes.
TEST_F(TaxRunTest, FailedBackupWithTheTransactionOpenLetsTheRunGoOn) {
    ScopedDir in_the_way(std::wstring(kTmp) + L"\\MTGIJU10%.CSV.tmp");
    Set_MessageHook([&](const std::wstring& text, const std::wstring&, unsigned) {
        shown.push_back(text);
        return IDOK;
    });
    Run_Tax_Change(cn, 12, {1, -1, 0, 0}, L"2026/12/12", kTmp);
    EXPECT_EQ(shown, std::vector<std::wstring>{L"MTGIJU10%.CSVの作成に失敗しました"});
    EXPECT_NE(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_NE(shop.shop_row(), ShopInstall::kShopBefore);
}

} // namespace
