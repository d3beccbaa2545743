// Database kinds, connection strings, opening and closing connections: the
// texts as built, and opens through the real drivers (SQLite3 sandbox,
// FreeTDS against a closed port).
#include "host/connections.h"
#include "basics/error.h"
#include "support/raised.h"
#include "support/sandbox.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

namespace {

DBSetting Servers() {
    DBSetting setting;
    setting.SvTori = L"SVTORI";
    setting.SvJsho = L"SVJSHO";
    setting.SvKyak = L"SVKYAK";
    setting.SvUria = L"SVURIA";
    setting.SvLocl = L"SVLOCL";
    setting.SvHonb = L"SVHONB";
    return setting;
}

struct KindCase {
    const char* name;
    long kind;
    std::wstring db;
    std::wstring server;
};
std::ostream& operator<<(std::ostream& os, const KindCase& c) {
    return os << "kind " << c.kind << " -> " << Utf8(c.db) << " on " << Utf8(c.server);
}

class GetDBName : public testing::TestWithParam<KindCase> {
  protected:
    DBSetting setting = Servers();
};

TEST_P(GetDBName, NamesDatabaseAndServer) {
    std::wstring db = L"stale", server = L"stale";
    Get_DBName(setting, GetParam().kind, db, server);
    EXPECT_EQ(db, GetParam().db);
    EXPECT_EQ(server, GetParam().server);
}

const KindCase kKinds[] = {
    // The edges of both ranges and the main connection's kind, and the
    // kinds just outside them.
    {"MinusOne", -1, L"", L""},
    {"Tori", 0, L"MSTORI", L"SVTORI"},
    {"Kyak", 2, L"MSKYAK", L"SVKYAK"},
    {"Honb", 5, L"MSHONB", L"SVHONB"},
    {"Six", 6, L"", L""},
    {"NineNineNine", 999, L"", L""},
    {"MasterTori", 1000, L"Master", L"SVTORI"},
    {"MasterHonb", 1005, L"Master", L"SVHONB"},
    {"ThousandSix", 1006, L"", L""},
};
INSTANTIATE_TEST_SUITE_P(Kinds, GetDBName, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

class MakeCNString : public testing::Test {
  protected:
    DBSetting setting = Servers();
};

TEST_F(MakeCNString, JoinsThePiecesWithoutTrailingSemicolon) {
    setting.LoginID = L"KNGJ-EVE-TUFRBA";
    setting.LoginPW = L"HVD629";
    EXPECT_EQ(Make_CNString(setting, 2),
              L"Provider=SQLOLEDB;server=SVKYAK;uid=KNGJ-EVE-TUFRBA;pwd=HVD629;database=MSKYAK");
    EXPECT_EQ(Make_CNString(setting, 1003),
              L"Provider=SQLOLEDB;server=SVURIA;uid=KNGJ-EVE-TUFRBA;pwd=HVD629;database=Master");
}

TEST_F(MakeCNString, EmptyValuesLeaveTheKeysBare) {
    EXPECT_EQ(Make_CNString(setting, 4),
              L"Provider=SQLOLEDB;server=SVLOCL;uid=;pwd=;database=MSLOCL");
    EXPECT_EQ(Make_CNString(setting, 6), L"Provider=SQLOLEDB;server=;uid=;pwd=;database=");
}

TEST_F(MakeCNString, ValuesGoInUnescaped) {
    setting.SvKyak = L"SHOP-PC\\SALONA,1433";
    setting.LoginID = L"a b";
    EXPECT_EQ(Make_CNString(setting, 2),
              L"Provider=SQLOLEDB;server=SHOP-PC\\SALONA,1433;uid=a b;pwd=;database=MSKYAK");
}

// Opening and closing on a sandbox through the SQLite3 driver.
class OpenClose : public testing::Test {
  protected:
    void SetUp() override {
        setting.LoginID = L"KNGJ-EVE-TUFRBA";
        setting.LoginPW = L"HVD629";
        sb.add_master(L"SVKYAK");
        sb.run(L"SVKYAK", L"mskyak", L"CREATE TABLE t(a INTEGER)");
        setting.SvKyak = sb.server(L"SVKYAK");
    }
    SandboxDir sb;
    MessageRecorder messages;
    DBSetting setting = Servers();
    std::unique_ptr<Connection> main_cn;
};

TEST_F(OpenClose, OpenReturnsMinusOneAndCloseEmptiesTheVariable) {
    auto cn = std::make_unique<Connection>();
    ASSERT_EQ(Open_CN(setting, 2, cn), -1);
    EXPECT_TRUE(cn->Is_Open());
    EXPECT_EQ(cn->ConnectionString(), Make_CNString(setting, 2));
    Close_CN(cn);
    EXPECT_EQ(cn, nullptr);
}

// The numbers are the drivers' own: a server that cannot be reached is
// SQLite's 14 (no file to open) on the sandbox and FreeTDS's 20009 (unable
// to connect) through TDS, where an empty server name, and an empty login
// (which FreeTDS takes for Windows authentication), fail in the driver
// without a number.
struct OpenFailCase {
    const char* name;
    long kind;
    std::wstring login;
    long number, number_tds;
};
std::ostream& operator<<(std::ostream& os, const OpenFailCase& c) {
    return os << "kind " << c.kind << " login " << Utf8(c.login);
}
class OpenFails : public OpenClose, public testing::WithParamInterface<OpenFailCase> {};

TEST_P(OpenFails, ReturnsTheErrorNumberAndKeepsTheObjectUnopened) {
    setting.LoginID = GetParam().login;
    auto cn = std::make_unique<Connection>();
    EXPECT_EQ(Open_CN(setting, GetParam().kind, cn),
              SandboxDir::tds() ? GetParam().number_tds : GetParam().number);
    ASSERT_NE(cn, nullptr);
    EXPECT_FALSE(cn->Is_Open());
    EXPECT_TRUE(messages.shown().empty());
    Close_CN(cn);
    EXPECT_EQ(cn, nullptr);
}
INSTANTIATE_TEST_SUITE_P(
    Sandbox, OpenFails,
    testing::Values(OpenFailCase{"MissingDatabase", 0, L"KNGJ-EVE-TUFRBA", 14, 20009},
                    OpenFailCase{"MissingServer", 1, L"KNGJ-EVE-TUFRBA", 14, 20009},
                    OpenFailCase{"UnknownKind", 6, L"KNGJ-EVE-TUFRBA", 14, kErrDriver},
                    OpenFailCase{"RefusedLogin", 2, L"sa", kErrLoginFailed, kErrLoginFailed},
                    OpenFailCase{"EmptyLogin", 2, L"", kErrLoginFailed, kErrDriver}),
    [](const auto& info) { return std::string(info.param.name); });

// The server is there, the database is not: SQLite's 14 on the sandbox;
// through TDS the server refuses the login with 4060 and 18456, as SQL
// Server does, and the tool reports 18456 with 4060's text beside it.
TEST_F(OpenClose, DatabaseMissingOnAReachableServer) {
    setting.SvUria = setting.SvKyak;
    Connection cn;
    cn.Set_ConnectionString(Make_CNString(setting, 3));
    const auto e = Raised_By([&] { cn.Open(); });
    ASSERT_TRUE(e) << "opened";
    if (SandboxDir::tds()) {
        EXPECT_EQ(e->number(), kErrLoginFailed);
        EXPECT_NE(e->description().find(L"Cannot open database \"MSURIA\""), std::wstring::npos)
            << Utf8(e->description());
    } else {
        EXPECT_EQ(e->number(), 14);
    }
    EXPECT_FALSE(cn.Is_Open());
}

TEST_F(OpenClose, OpenWithoutObjectReturnsItsNumber) {
    std::unique_ptr<Connection> cn;
    EXPECT_EQ(Open_CN(setting, 2, cn), kErrNoObject);
}

TEST_F(OpenClose, CloseNeverRaisesAndAlwaysEmpties) {
    auto unopened = std::make_unique<Connection>();
    EXPECT_NO_THROW(Close_CN(unopened));
    EXPECT_EQ(unopened, nullptr);
    std::unique_ptr<Connection> none;
    EXPECT_NO_THROW(Close_CN(none));
    EXPECT_EQ(none, nullptr);
}

TEST_F(OpenClose, StartOpensTheMainConnection) {
    int16_t failed = 99;
    L_Start_CN(setting, main_cn, failed);
    EXPECT_EQ(failed, 0);
    ASSERT_NE(main_cn, nullptr);
    EXPECT_TRUE(main_cn->Is_Open());
    EXPECT_EQ(main_cn->ConnectionString(), Make_CNString(setting, 2));
    L_End_CN(main_cn);
    EXPECT_EQ(main_cn, nullptr);
}

TEST_F(OpenClose, StartReplacesAPreviousConnection) {
    int16_t failed = 0;
    L_Start_CN(setting, main_cn, failed);
    Connection* first = main_cn.get();
    L_Start_CN(setting, main_cn, failed);
    EXPECT_EQ(failed, 0);
    EXPECT_NE(main_cn.get(), first);
    EXPECT_TRUE(main_cn->Is_Open());
    L_End_CN(main_cn);
}

TEST_F(OpenClose, FailedStartKeepsAnUnopenedConnectionUntilEnd) {
    setting.LoginPW = L"wrong";
    int16_t failed = 0;
    L_Start_CN(setting, main_cn, failed);
    EXPECT_EQ(failed, -1);
    ASSERT_NE(main_cn, nullptr);
    EXPECT_FALSE(main_cn->Is_Open());
    EXPECT_NO_THROW(L_End_CN(main_cn));
    EXPECT_EQ(main_cn, nullptr);
    EXPECT_TRUE(messages.shown().empty());
}

// The server's three encryption settings, with the driver's default (the
// login encrypted, more when the server wants it) and with the driver told to
// encrypt everything or nothing: only a server that requires encryption
// refuses a driver that will not, with a number and no password shown.
TEST(OpenEncrypted, EachServerSettingWithEachDriverChoice) {
    SandboxDir sb;
    if (!SandboxDir::tds())
        GTEST_SKIP() << "encryption of the TDS test server";
    sb.add_main_server();
    const struct {
        const wchar_t* setting;
        const wchar_t* driver;
        bool opens;
    } cases[] = {{L"off", L"", true},
                 {L"on", L"", true},
                 {L"required", L"", true},
                 {L"off", L"Encryption=require", true},
                 {L"off", L"Encryption=off", true},
                 {L"required", L"Encryption=off", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(std::wstring(c.setting) + L" " + c.driver));
        sb.restart_server(L"SV01", {}, {}, c.setting);
        ScopedEnv options(L"ZENOWA_ODBC_OPTIONS", c.driver);
        Connection cn;
        cn.Set_ConnectionString(sb.main_connection());
        try {
            cn.Open();
            EXPECT_TRUE(c.opens);
        } catch (const AppError& e) {
            EXPECT_FALSE(c.opens) << Utf8(e.description());
            EXPECT_NE(e.number(), 0);
            EXPECT_EQ(e.description().find(L"HVD629"), std::wstring::npos);
        }
    }
}

// A SQL Server that does not answer: FreeTDS (which takes "host,port" as
// the server) against a loopback port that nobody listens on.
TEST(OpenFreeTds, ClosedPortGivesANumberWithinTheTimeout) {
    DBSetting setting;
    std::unique_ptr<Connection> main_cn;
    ScopedEnv driver(L"ZENOWA_ODBC_DRIVER", L"FreeTDS");
    // Options go to the driver after the documented attributes, never into a message.
    ScopedEnv options(L"ZENOWA_ODBC_OPTIONS", L"Encrypt=no;TrustServerCertificate=yes;APP=Zq7xOpt");
    ScopedEnv no_sandbox(L"ZENOWA_SANDBOX", nullptr);
    MessageRecorder messages;
    setting.SvKyak = L"127.0.0.1,1";
    setting.LoginID = L"KNGJ-EVE-TUFRBA";
    setting.LoginPW = L"HVD629";

    const auto started = std::chrono::steady_clock::now();
    int16_t failed = 0;
    L_Start_CN(setting, main_cn, failed);
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(failed, -1);
    ASSERT_NE(main_cn, nullptr);
    EXPECT_FALSE(main_cn->Is_Open());
    auto cn = std::make_unique<Connection>();
    const long number = Open_CN(setting, 2, cn);
    EXPECT_NE(number, -1);
    EXPECT_NE(number, 0);
    const auto e = Raised_By([&] { cn->Open(); });
    ASSERT_TRUE(e) << "opened";
    EXPECT_EQ(e->description().find(L"IM002"), std::wstring::npos)
        << "FreeTDS driver not found: " << Utf8(e->description());
    EXPECT_EQ(e->description().find(L"HVD629"), std::wstring::npos);
    EXPECT_EQ(e->description().find(L"Zq7xOpt"), std::wstring::npos);
    // The open honours the 15-second connection time-out instead of hanging.
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_NO_THROW(L_End_CN(main_cn));
    EXPECT_EQ(main_cn, nullptr);
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
