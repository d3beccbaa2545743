#include "support/shop_program.h"

void ShopProgramTest::SetUp() {
    exe_ = Zenowa_Exe();
    ASSERT_FALSE(exe_.empty()) << "zenowa.exe is built beside the tests";
    Remove_Tree(ShopInstall::kBackupDir);
    backups_ = std::make_unique<ScopedDir>(ShopInstall::kBackupDir);
    shop.add_shop_row(L"'2026/12/12'", L"1", L"2");
    shop.add_menus_and_products();
}

void ShopProgramTest::start_program(const std::wstring& arguments) {
    program = std::make_unique<Program>(exe_, arguments);
    ASSERT_TRUE(program->started());
}
