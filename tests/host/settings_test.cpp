// Load_DBSetting on real ini files in the test prefix's C: and a sandbox
// local database through the SQLite3 driver.
#include "host/settings.h"
#include "support/sandbox.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Install below splits this folder into drive L"C:" and L"\zenowa-settings-test\", so an ini
// written here is the one Load_DBSetting finds, and TearDown removes the whole folder after each
// test.
const std::wstring kIniFolder = L"C:\\zenowa-settings-test";

// The file spells one key MSJsho while the expected messages write Msjsho, so the messages use
// their own spelling of each key, not the file's.
const std::vector<std::wstring> kAllServers = {
    L"MsTori=SVTORI", L"MSJsho=SVJSHO", L"MsKyak=SVKYAK",
    L"MsUria=SVURIA", L"MsLocl=SVLOCL", L"MsHonb=SVHONB",
};

// kAllServers with the local server under the name the sandbox gives it.
std::vector<std::wstring> all_servers(SandboxDir& sb) {
    // Index 4 must stay the MsLocl entry: only the local server is swapped for the sandbox's name,
    // so that only its database can be reached.
    std::vector<std::wstring> keys = kAllServers;
    keys[4] = L"MsLocl=" + sb.server(L"SVLOCL");
    return keys;
}

// An installation whose ini file lies in kIniFolder (as for a console
// session: drive plus application folder).
class SettingsTest : public testing::Test {
  protected:
    void TearDown() override { Remove_Tree(kIniFolder); }
    // The file name comes from install.IniName, so a test that changes IniName must do it before
    // calling this.
    void write_ini(const std::vector<std::wstring>& keys) {
        std::vector<std::wstring> lines{L"[SALONA]"};
        lines.insert(lines.end(), keys.begin(), keys.end());
        Write_Ini(kIniFolder + L"\\" + install.IniName, lines);
    }
    // SESSIONNAME is Console for the fixture's lifetime, the console case the class comment
    // describes.
    ScopedEnv session_{L"SESSIONNAME", L"Console"};
    MessageRecorder messages_;
    // Declared after messages_, so it is built after the recorder; the last field is the shop
    // number, which the Locl cases overwrite before loading.
    Install install{L"C:", L"\\zenowa-settings-test\\", L"ZELK.ini", 0};
};

struct MissingCase {
    const char* name;
    std::wstring ini_name;
    std::vector<std::wstring> keys;
    std::wstring message;
};
// gtest prints a parameter on failure and in listings; printing only the name keeps that output to
// the case's name.
std::ostream& operator<<(std::ostream& os, const MissingCase& c) {
    return os << c.name;
}

class SettingsMissing : public SettingsTest, public testing::WithParamInterface<MissingCase> {};

TEST_P(SettingsMissing, ListsEveryEmptyServerInOneMessage) {
    // MlMsno holds 9, so a MiseID still 0 after loading shows this database was never read once a
    // server key was missing.
    SandboxDir sb; // a local database that must not be read
    sb.add_master(L"SVLOCL");
    sb.run(L"SVLOCL", L"mslocl",
           L"CREATE TABLE MlMsno(MiseID INTEGER); INSERT INTO MlMsno VALUES (9)");
    // Set before write_ini, which names the file from it.
    install.IniName = GetParam().ini_name;
    write_ini(GetParam().keys);
    const DBSetting setting = Load_DBSetting(install);

    // One box for all missing keys: each is a line ending in " \r\n", in the fixed order Tori,
    // Jsho, Kyak, Uria, Locl, Honb, whatever order the file has.
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.shown()[0].text, GetParam().message);
    EXPECT_EQ(messages_.shown()[0].title, L"Common");
    EXPECT_EQ(messages_.shown()[0].flags, static_cast<unsigned>(MB_OK));
    // With any server missing, neither the login nor the shop number is filled in.
    EXPECT_EQ(setting.LoginID, L"");
    EXPECT_EQ(setting.LoginPW, L"");
    EXPECT_EQ(setting.MiseID, 0);
}

// MiseID=3 is not a server key, so AllSix reports all six. MorvIniStillNamesZelk reads MORV.ini,
// yet its message still says ZELK.ini. In SpacesAndEmptyCount, "   " counts as missing, just like
// an empty value.
INSTANTIATE_TEST_SUITE_P(
    Ini, SettingsMissing,
    testing::Values(MissingCase{"AllSix",
                                L"ZELK.ini",
                                {L"MiseID=3"},
                                L"ZELK.ini MsToriの設定が違います \r\n"
                                L"ZELK.ini Msjshoの設定が違います \r\n"
                                L"ZELK.ini Mskyakの設定が違います \r\n"
                                L"ZELK.ini Msuriaの設定が違います \r\n"
                                L"ZELK.ini Msloclの設定が違います \r\n"
                                L"ZELK.ini Mshonbの設定が違います \r\n"},
                    MissingCase{"OnlyHonb",
                                L"ZELK.ini",
                                {L"MsTori=SVTORI", L"MSJsho=SVJSHO", L"MsKyak=SVKYAK",
                                 L"MsUria=SVURIA", L"MsLocl=SVLOCL"},
                                L"ZELK.ini Mshonbの設定が違います \r\n"},
                    MissingCase{"MorvIniStillNamesZelk",
                                L"MORV.ini",
                                {L"MsTori=SVTORI", L"MSJsho=SVJSHO", L"MsUria=SVURIA",
                                 L"MsLocl=SVLOCL", L"MsHonb=SVHONB"},
                                L"ZELK.ini Mskyakの設定が違います \r\n"},
                    MissingCase{"SpacesAndEmptyCount",
                                L"ZELK.ini",
                                {L"MsTori=   ", L"MSJsho=SVJSHO", L"MsKyak=SVKYAK", L"MsUria=",
                                 L"MsLocl=SVLOCL", L"MsHonb=SVHONB"},
                                L"ZELK.ini MsToriの設定が違います \r\n"
                                L"ZELK.ini Msuriaの設定が違います \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// " SVTORI " comes back trimmed and a non-ASCII value is kept as written. The login is filled even
// though the local server is named SVLOCL, not through the sandbox.
TEST_F(SettingsTest, AllPresentSetsServersAndLogin) {
    SandboxDir sb;
    write_ini({L"MsTori= SVTORI ", L"MSJsho=SVJSHO", L"MsKyak=SVKYAK", L"MsUria=SVURIA",
               L"MsLocl=SVLOCL", L"MsHonb=本部SV"});

    const DBSetting setting = Load_DBSetting(install);

    EXPECT_TRUE(messages_.shown().empty());
    EXPECT_EQ(setting.SvTori, L"SVTORI");
    EXPECT_EQ(setting.SvJsho, L"SVJSHO");
    EXPECT_EQ(setting.SvKyak, L"SVKYAK");
    EXPECT_EQ(setting.SvUria, L"SVURIA");
    EXPECT_EQ(setting.SvLocl, L"SVLOCL");
    EXPECT_EQ(setting.SvHonb, L"本部SV");
    EXPECT_EQ(setting.LoginID, L"KNGJ-EVE-TUFRBA");
    EXPECT_EQ(setting.LoginPW, L"HVD629");
}

// The local site's shop number read from MSLOCL.
struct LoclCase {
    const char* name;
    // Written into install.MiseID before loading; only a zero is replaced (KeepsSeven keeps 7
    // although MlMsno holds 9).
    int16_t mise_before;
    const wchar_t* mslocl; // statements making mslocl.sqlite; null: no such file
    // False leaves the master with an empty logins table, so the local database refuses the login.
    bool login_known;
    int16_t mise_after;
};
std::ostream& operator<<(std::ostream& os, const LoclCase& c) {
    return os << c.name << ": shop " << c.mise_before << ", MSLOCL "
              << (c.mslocl ? Utf8(c.mslocl) : "missing") << (c.login_known ? "" : ", login refused")
              << " -> shop " << c.mise_after;
}

class SettingsLocl : public SettingsTest, public testing::WithParamInterface<LoclCase> {};

TEST_P(SettingsLocl, ReadsTheLocalShopQuietly) {
    const auto& c = GetParam();
    SandboxDir sb;
    // add_master gives the local server a known login; the else branch makes a master without one.
    if (c.login_known)
        sb.add_master(L"SVLOCL");
    else
        sb.run(L"SVLOCL", L"master", L"CREATE TABLE logins(name, password)");
    if (c.mslocl)
        sb.run(L"SVLOCL", L"mslocl", c.mslocl);
    write_ini(all_servers(sb));
    // Set after write_ini and before loading, the only input Load_DBSetting gets from the case
    // besides the files.
    install.MiseID = c.mise_before;
    const DBSetting setting = Load_DBSetting(install);

    // gtest builds the streamed text only when the expectation fails, that is, when there is a
    // first message to print.
    EXPECT_TRUE(messages_.shown().empty()) << messages_.shown()[0];
    // The login is filled in even when the local server refused it (RefusedLogin).
    EXPECT_EQ(setting.LoginID, L"KNGJ-EVE-TUFRBA");
    EXPECT_EQ(setting.MiseID, c.mise_after);
}

const wchar_t* const kTable = L"CREATE TABLE MlMsno(MiseID INTEGER, MiseName TEXT);";

// OutOfRange: 40000 does not fit the int16_t shop number (at most 32767), so it reads 0.
// FirstRowOnly takes 4, the first row inserted. NoTable keeps the 3 it started with.
INSTANTIATE_TEST_SUITE_P(
    Locl, SettingsLocl,
    testing::Values(
        LoclCase{"ReplacesZero", 0,
                 L"CREATE TABLE MlMsno(MiseID INTEGER, MiseName TEXT);"
                 L"INSERT INTO MlMsno VALUES (9, '本店')",
                 true, 9},
        LoclCase{"KeepsSeven", 7,
                 L"CREATE TABLE MlMsno(MiseID INTEGER); INSERT INTO MlMsno VALUES (9)", true, 7},
        LoclCase{"FirstRowOnly", 0,
                 L"CREATE TABLE MlMsno(MiseID INTEGER); INSERT INTO MlMsno VALUES (4);"
                 L"INSERT INTO MlMsno VALUES (5)",
                 true, 4},
        LoclCase{"NullReadsZero", 0,
                 L"CREATE TABLE MlMsno(MiseID INTEGER); INSERT INTO MlMsno VALUES (NULL)", true, 0},
        LoclCase{"NoRow", 0, kTable, true, 0},
        LoclCase{"NoTable", 3, L"CREATE TABLE other(a)", true, 3},
        LoclCase{"OutOfRange", 0,
                 L"CREATE TABLE MlMsno(MiseID INTEGER); INSERT INTO MlMsno VALUES (40000)", true,
                 0},
        LoclCase{"NoLocalDatabase", 0, nullptr, true, 0},
        LoclCase{"RefusedLogin", 0,
                 L"CREATE TABLE MlMsno(MiseID INTEGER); INSERT INTO MlMsno VALUES (9)", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The server name comes from the sandbox, but no folder was made for it, so the read finds nothing
// and shows nothing.
TEST_F(SettingsTest, LocalServerThatDoesNotExistLeavesTheShopNumber) {
    SandboxDir sb; // no SVLOCL folder at all
    write_ini(all_servers(sb));
    const DBSetting setting = Load_DBSetting(install);

    EXPECT_TRUE(messages_.shown().empty());
    EXPECT_EQ(setting.MiseID, 0);
}

} // namespace
