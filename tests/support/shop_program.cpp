#include "support/shop_program.h"

#include <windows.h>

void ShopProgramTest::SetUp() {
    exe_ = Zenowa_Exe();
    ASSERT_FALSE(exe_.empty()) << "zenowa.exe is built beside the tests";
    Remove_Tree(ShopInstall::kBackupDir);
    backups_ = std::make_unique<ScopedDir>(ShopInstall::kBackupDir);
    shop.add_shop_row(L"'2026/12/12'", L"1", L"2");
    shop.add_menus_and_products();
}

void ShopProgramTest::start_program(const std::wstring& arguments) {
    program.reset();
    program = Start_Program(exe_, arguments);
    ASSERT_TRUE(program->started()) << "error " << GetLastError();
}

ShopProgramTest::Saved ShopProgramTest::save() {
    if (SandboxDir::tds())
        shop.restart_server({});
    Saved saved{Read_Bytes(mstori()), {}};
    for (const auto& name : backup_names())
        saved.files.push_back({name, Read_Bytes(ShopInstall::Backup_File(name))});
    return saved;
}

void ShopProgramTest::put_back(const Saved& saved, const std::wstring& fault) {
    Write_Bytes(mstori(), saved.mstori);
    Remove_Tree(ShopInstall::kBackupDir);
    CreateDirectoryW(ShopInstall::kBackupDir, nullptr);
    for (const auto& [name, bytes] : saved.files)
        Write_Bytes(ShopInstall::Backup_File(name), bytes);
    if (SandboxDir::tds())
        shop.restart_server(fault.empty() ? std::vector<std::wstring>{}
                                          : std::vector<std::wstring>{fault});
}

std::vector<std::wstring> ShopProgramTest::backup_names() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        FindFirstFileW((std::wstring(ShopInstall::kBackupDir) + L"\\*").c_str(), &found);
    for (bool more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found))
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    return names;
}
