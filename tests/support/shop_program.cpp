#include "support/shop_program.h"

#include <windows.h>

#include <cstdio>

void ShopProgramTest::SetUp() {
    exe_ = Zenowa_Exe();
    ASSERT_FALSE(exe_.empty()) << "zenowa.exe is built beside the tests";
    Remove_Tree(ShopInstall::kBackupDir);
    backups_ = std::make_unique<ScopedDir>(ShopInstall::kBackupDir);
    shop.add_shop_row(L"'2026/12/12'", L"1", L"2");
    shop.add_menus_and_products();
}

void ShopProgramTest::start_program(const std::wstring& arguments) {
    // Wine now and then fails to start a process just after another one was
    // ended (seen once in some 140 starts of the kill sweep): tried again,
    // and said so.
    program.reset();
    for (int attempt = 1;; ++attempt) {
        program = std::make_unique<Program>(exe_, arguments);
        if (program->started() || attempt == 3)
            break;
        std::printf("zenowa.exe did not start (error %lu); trying again\n", GetLastError());
        Sleep(500);
    }
    ASSERT_TRUE(program->started()) << "error " << GetLastError();
}
