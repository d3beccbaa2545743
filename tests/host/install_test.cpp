// Finding the installation and reading its ini file, on real folders and
// ini files in the test prefix's C:.
#include "basics/error.h"
#include "host/install.h"
#include "support/raised.h"
#include "support/test_support.h"
#include "win32/system.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// Besides the installations: the user's copy and the Windows folder's.
const wchar_t* const kOtherPaths[] = {L"C:\\users\\zenowa-test", L"C:\\windows\\ZELK.ini",
                                      L"C:\\windows\\MORV.ini", L"C:\\windows\\TAVN.ini"};

std::vector<std::wstring> complete_ini(const std::wstring& mise_id) {
    return {L"[SALONA]",      L"MsTori=SVTORI", L"MSJsho=SVJSHO", L"MsKyak=SVKYAK",
            L"MsUria=SVURIA", L"MsLocl=SVLOCL", L"MsHonb=SVHONB", L"MiseID=" + mise_id};
}

class InstallTest : public testing::Test {
  protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }
    static void clean() {
        Remove_Installations();
        for (auto* p : kOtherPaths)
            Remove_Tree(p);
    }
    static void make_root(const std::wstring& root) { CreateDirectoryW(root.c_str(), nullptr); }
    const Install zelk{L"C:", L"\\ZELKWIN\\", L"ZELK.ini", 0};
    ScopedEnv session_{L"SESSIONNAME", L"Console"};
    ScopedEnv home_{L"HOMEPATH", L"\\users\\zenowa-test"};
};

TEST_F(InstallTest, NothingInstalledFindsNone) {
    EXPECT_FALSE(Find_Install());
}

// Which installation is found, by the roots and ini files present.
enum class RootKind { Folder, File, HiddenFolder };
struct Root {
    const wchar_t* path;
    RootKind kind;
};
struct Ini {
    const wchar_t* path;
    std::vector<std::wstring> lines;
};
struct ProbeCase {
    const char* name;
    std::vector<Root> roots;
    std::vector<Ini> inis;
    const wchar_t* app_dir;
    const wchar_t* ini_name;
    int16_t mise_id;
};
std::ostream& operator<<(std::ostream& os, const ProbeCase& c) {
    os << c.name << ": roots";
    for (const Root& r : c.roots)
        os << " " << Utf8(r.path)
           << (r.kind == RootKind::File           ? " (file)"
               : r.kind == RootKind::HiddenFolder ? " (hidden)"
                                                  : "");
    return os << " -> " << Utf8(c.app_dir) << Utf8(c.ini_name) << " shop " << c.mise_id;
}

class Probe : public InstallTest, public testing::WithParamInterface<ProbeCase> {};
TEST_P(Probe, FindsTheInstallation) {
    const ProbeCase& c = GetParam();
    for (const Ini& ini : c.inis)
        Write_Ini(ini.path, ini.lines);
    for (const Root& r : c.roots) {
        if (r.kind == RootKind::File) {
            Write_Bytes(r.path, "");
            continue;
        }
        make_root(r.path);
        if (r.kind == RootKind::HiddenFolder)
            SetFileAttributesW(r.path, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
    }
    const std::optional<Install> found = Find_Install();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Drive, L"C:");
    EXPECT_EQ(Utf8(found->AppDir), Utf8(c.app_dir));
    EXPECT_EQ(Utf8(found->IniName), Utf8(c.ini_name));
    EXPECT_EQ(found->MiseID, c.mise_id);
}
const ProbeCase kProbeCases[] = {
    {"HeadquartersRootsFirst",
     {{L"C:\\ZELKH", RootKind::Folder}, {L"C:\\MORV", RootKind::Folder}},
     {{L"C:\\ZELKWIN\\ZELK.ini", complete_ini(L"12")},
      {L"C:\\MORVWin\\MORV.ini", complete_ini(L"34")}},
     L"\\ZELKWIN\\",
     L"ZELK.ini",
     12},
    {"RootWithoutMsToriPassedOver",
     {{L"C:\\ZELKH", RootKind::Folder}, {L"C:\\MORVH", RootKind::Folder}},
     {{L"C:\\ZELKWIN\\ZELK.ini", {L"[SALONA]", L"MiseID=12"}},
      {L"C:\\MORVWin\\MORV.ini", complete_ini(L"34")}},
     L"\\MORVWin\\",
     L"MORV.ini",
     34},
    {"TavnLineTakesNoShopNumberFromItsIni",
     {{L"C:\\TAVN", RootKind::Folder}},
     {{L"C:\\MORVWIN\\TAVN.ini", complete_ini(L"12")}},
     L"\\MORVWIN\\",
     L"TAVN.ini",
     0},
    {"FileNamedLikeRootCountsHiddenRootDoesNot",
     {{L"C:\\MORV", RootKind::File}, {L"C:\\ZELK", RootKind::HiddenFolder}},
     {{L"C:\\MORVWin\\MORV.ini", complete_ini(L"7")},
      {L"C:\\ZELKWIN\\ZELK.ini", complete_ini(L"8")}},
     L"\\MORVWin\\",
     L"MORV.ini",
     7},
};
INSTANTIATE_TEST_SUITE_P(Roots, Probe, testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallTest, UnusableMiseIdGivesZero) {
    make_root(L"C:\\ZELK");
    for (const std::wstring line : {L"", L"MiseID=", L"MiseID=abc"}) {
        auto lines = complete_ini(L"");
        lines.back() = line;
        Write_Ini(L"C:\\ZELKWIN\\ZELK.ini", lines);
        const std::optional<Install> found = Find_Install();
        ASSERT_TRUE(found) << Utf8(line);
        EXPECT_EQ(found->MiseID, 0) << Utf8(line);
    }
}

TEST_F(InstallTest, MiseIdOutside16BitsOverflows) {
    make_root(L"C:\\ZELK");
    Write_Ini(L"C:\\ZELKWIN\\ZELK.ini", complete_ini(L"40000"));
    EXPECT_EQ(Error_Number([] { Find_Install(); }), kErrOverflow);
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
    std::wstring session = c.session ? c.session : L"";
    ScopedEnv env(L"SESSIONNAME", c.session ? &session : nullptr);
    if (c.user_copy)
        Write_Ini(L"C:\\users\\zenowa-test\\ZELKWIN\\ZELK.ini", {L"[SALONA]", L"MsTori=user"});
    if (c.install_copy)
        Write_Ini(L"C:\\ZELKWIN\\ZELK.ini", {L"[SALONA]", L"MsTori=install"});
    Write_Ini(L"C:\\windows\\ZELK.ini", {L"[SALONA]", L"MsTori=windows"});
    EXPECT_EQ(Utf8(Get_IniValue(zelk, L"MsTori")), c.expected);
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
    EXPECT_EQ(Get_IniValue(zelk, L"MsTori"), L"");
}

TEST_F(InstallTest, KeysInAnyCaseValuesTrimmedAndCut) {
    Write_Ini(L"C:\\ZELKWIN\\ZELK.ini",
              {L"[salona]", L"MSTORI=  店舗サーバー  ", L"Long=" + std::wstring(300, L'x'),
               L"Kanji=" + std::wstring(200, L'技')});
    EXPECT_EQ(Get_IniValue(zelk, L"MsTori"), L"店舗サーバー");
    EXPECT_EQ(Get_IniValue(zelk, L"long"), std::wstring(250, L'x'));
    EXPECT_EQ(Get_IniValue(zelk, L"Kanji"), std::wstring(125, L'技'));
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
