#include "support/run_shop.h"

#include "win32/system.h"

void RunShopTest::SetUp() {
    Remove_Tree(ShopInstall::kBackupDir);
    backups_ = std::make_unique<ScopedDir>(ShopInstall::kBackupDir);
    shop.add_shop_row(L"'2026/12/12'", L"1", L"2");
    shop.add_menus_and_products();
    cn.Set_ConnectionString(shop.sandbox().main_connection());
    cn.Open();
}

void RunShopTest::TearDown() {
    Set_MessageHook(nullptr);
}
