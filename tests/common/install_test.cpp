// Finding the installation and reading its ini file, on real folders and
// ini files in the test prefix's C:.
#include "common/error.h"
#include "common/globals.h"
#include "common/install.h"
#include "support/test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

const wchar_t* const kAllPaths[] = {L"C:\\ZELKH",
                                    L"C:\\MORVH",
                                    L"C:\\TAVNH",
                                    L"C:\\ZELK",
                                    L"C:\\MORV",
                                    L"C:\\TAVN",
                                    L"C:\\ZELKWIN",
                                    L"C:\\MORVWIN",
                                    L"C:\\users\\zenowa-test",
                                    L"C:\\windows\\ZELK.ini",
                                    L"C:\\windows\\MORV.ini",
                                    L"C:\\windows\\TAVN.ini"};

std::vector<std::wstring> complete_ini(const std::wstring& mise_id) {
    return {L"[SALONA]",      L"MsTori=SVTORI", L"MSJsho=SVJSHO", L"MsKyak=SVKYAK",
            L"MsUria=SVURIA", L"MsLocl=SVLOCL", L"MsHonb=SVHONB", L"MiseID=" + mise_id};
}

class InstallTest : public testing::Test {
  protected:
    void SetUp() override {
        Reset_Globals();
        clean();
    }
    void TearDown() override { clean(); }
    static void clean() {
        for (auto* p : kAllPaths) {
            SetFileAttributesW(p, FILE_ATTRIBUTE_NORMAL);
            Remove_Tree(p);
        }
    }
    static void make_root(const std::wstring& root) { CreateDirectoryW(root.c_str(), nullptr); }
    void use_zelk() {
        G_Drive = L"C:";
        G_AppDir = L"\\ZELKWIN\\";
        G_IniName = L"ZELK.ini";
    }
    ScopedEnv session_{L"SESSIONNAME", L"Console"};
    ScopedEnv home_{L"HOMEPATH", L"\\users\\zenowa-test"};
};

TEST_F(InstallTest, NothingInstalledLeavesDriveEmpty) {
    G_Drive = L"stale";
    Find_Install();
    EXPECT_EQ(G_Drive, L"");
}

TEST_F(InstallTest, HeadquartersRootsAreProbedFirst) {
    make_root(L"C:\\ZELKH");
    make_root(L"C:\\MORV");
    Write_Ini(L"C:\\ZELKWIN\\ZELK.ini", complete_ini(L"12"));
    Write_Ini(L"C:\\MORVWin\\MORV.ini", complete_ini(L"34"));
    Find_Install();
    EXPECT_EQ(G_Drive, L"C:");
    EXPECT_EQ(G_AppDir, L"\\ZELKWIN\\");
    EXPECT_EQ(G_IniName, L"ZELK.ini");
    EXPECT_EQ(G_MiseID, 12);
}

TEST_F(InstallTest, RootWithoutMsToriIsPassedOver) {
    make_root(L"C:\\ZELKH");
    make_root(L"C:\\MORVH");
    Write_Ini(L"C:\\ZELKWIN\\ZELK.ini", {L"[SALONA]", L"MiseID=12"});
    Write_Ini(L"C:\\MORVWin\\MORV.ini", complete_ini(L"34"));
    Find_Install();
    EXPECT_EQ(G_AppDir, L"\\MORVWin\\");
    EXPECT_EQ(G_IniName, L"MORV.ini");
    EXPECT_EQ(G_MiseID, 34);
}

TEST_F(InstallTest, TavnLineTakesNoShopNumberFromItsIni) {
    make_root(L"C:\\TAVN");
    Write_Ini(L"C:\\MORVWIN\\TAVN.ini", complete_ini(L"12"));
    G_MiseID = 5;
    Find_Install();
    EXPECT_EQ(G_IniName, L"TAVN.ini");
    EXPECT_EQ(G_AppDir, L"\\MORVWIN\\");
    EXPECT_EQ(G_MiseID, 0);
}

TEST_F(InstallTest, UnusableMiseIdGivesZero) {
    make_root(L"C:\\ZELK");
    for (const std::wstring line : {L"", L"MiseID=", L"MiseID=abc"}) {
        auto lines = complete_ini(L"");
        lines.back() = line;
        Write_Ini(L"C:\\ZELKWIN\\ZELK.ini", lines);
        G_MiseID = 5;
        Find_Install();
        EXPECT_EQ(G_MiseID, 0) << Utf8(line);
    }
}

TEST_F(InstallTest, MiseIdOutside16BitsOverflows) {
    make_root(L"C:\\ZELK");
    Write_Ini(L"C:\\ZELKWIN\\ZELK.ini", complete_ini(L"40000"));
    try {
        Find_Install();
        FAIL() << "no overflow";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), kErrOverflow);
    }
}

TEST_F(InstallTest, FileNamedLikeRootCountsHiddenRootDoesNot) {
    Write_Bytes(L"C:\\MORV", "");
    Write_Ini(L"C:\\MORVWin\\MORV.ini", complete_ini(L"7"));
    make_root(L"C:\\ZELK");
    Write_Ini(L"C:\\ZELKWIN\\ZELK.ini", complete_ini(L"8"));
    SetFileAttributesW(L"C:\\ZELK", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
    Find_Install();
    EXPECT_EQ(G_IniName, L"MORV.ini");
    EXPECT_EQ(G_MiseID, 7);
}

// Which copy of the ini file is read, by session and the copies present.
struct LocationCase {
    const char* name;
    const wchar_t* session; // nullptr: undefined
    bool user_copy, install_copy;
    const char* expected; // "user", "install" or "windows"
};
class IniLocation : public InstallTest, public testing::WithParamInterface<LocationCase> {};
TEST_P(IniLocation, ReadsTheExpectedCopy) {
    const auto& c = GetParam();
    use_zelk();
    std::wstring session = c.session ? c.session : L"";
    ScopedEnv env(L"SESSIONNAME", c.session ? &session : nullptr);
    if (c.user_copy)
        Write_Ini(L"C:\\users\\zenowa-test\\ZELKWIN\\ZELK.ini", {L"[SALONA]", L"MsTori=user"});
    if (c.install_copy)
        Write_Ini(L"C:\\ZELKWIN\\ZELK.ini", {L"[SALONA]", L"MsTori=install"});
    Write_Ini(L"C:\\windows\\ZELK.ini", {L"[SALONA]", L"MsTori=windows"});
    EXPECT_EQ(Utf8(Get_IniValue(L"MsTori")), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, IniLocation,
    testing::Values(LocationCase{"ConsoleInstall", L"Console", true, true, "install"},
                    LocationCase{"ConsoleIgnoresUserCopy", L"Console", true, false, "windows"},
                    LocationCase{"RemoteUser", L"RDP-Tcp#3", true, true, "user"},
                    LocationCase{"LowerCaseConsoleIsRemote", L"console", true, false, "user"},
                    LocationCase{"RemoteInstall", L"RDP-Tcp#3", false, true, "install"},
                    LocationCase{"UndefinedWindows", nullptr, false, false, "windows"}),
    [](const auto& info) { return info.param.name; });

TEST_F(InstallTest, MissingEverywhereReadsEmpty) {
    use_zelk();
    EXPECT_EQ(Get_IniValue(L"MsTori"), L"");
}

TEST_F(InstallTest, KeysInAnyCaseValuesTrimmedAndCut) {
    use_zelk();
    Write_Ini(L"C:\\ZELKWIN\\ZELK.ini",
              {L"[salona]", L"MSTORI=  店舗サーバー  ", L"Long=" + std::wstring(300, L'x'),
               L"Kanji=" + std::wstring(200, L'技')});
    EXPECT_EQ(Get_IniValue(L"MsTori"), L"店舗サーバー");
    EXPECT_EQ(Get_IniValue(L"long"), std::wstring(250, L'x'));
    EXPECT_EQ(Get_IniValue(L"Kanji"), std::wstring(125, L'技'));
}

TEST_F(InstallTest, SysDirIsParentOfSystemFolder) {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    std::string expected(system);
    expected.resize(expected.rfind('\\'));
    EXPECT_EQ(Get_SysDir(), From_Ansi(expected));
    EXPECT_EQ(Get_SysDir().back() != L'\\', true);
}

} // namespace
