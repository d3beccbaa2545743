// The statement adaptation of sandbox connections, over a table of texts.
#include "common/sandbox.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct AdaptCase {
    const char* name;
    std::wstring own_db;
    std::wstring sql;
    std::wstring expected;
};
std::ostream& operator<<(std::ostream& os, const AdaptCase& c) {
    return os << Utf8(c.sql) << " on " << Utf8(c.own_db);
}

class AdaptSandboxStatement : public testing::TestWithParam<AdaptCase> {};

TEST_P(AdaptSandboxStatement, Adapts) {
    EXPECT_EQ(Adapt_Sandbox_Statement(GetParam().sql, GetParam().own_db), GetParam().expected);
}

const std::wstring kVersionFromMaster = L"(SELECT version FROM master.server_info LIMIT 1)";

const AdaptCase kCases[] = {
    {"OtherDatabaseLosesSchema", L"mskyak", L"SELECT * FROM MSTORI.dbo.MTGIJU",
     L"SELECT * FROM MSTORI.MTGIJU"},
    {"OwnDatabaseBecomesMain", L"mstori", L"SELECT * FROM MSTORI.dbo.MTGIJU",
     L"SELECT * FROM main.MTGIJU"},
    {"AnyLetterCase", L"MSTORI", L"update mstori.DBO.MTMISE set a = 1",
     L"update main.MTMISE set a = 1"},
    {"SysSchema", L"mskyak", L"SELECT filename FROM master.sys.sysdatabases",
     L"SELECT filename FROM master.sysdatabases"},
    {"SysOnMaster", L"master", L"SELECT * FROM Master.sys.database_files",
     L"SELECT * FROM main.database_files"},
    {"EveryOccurrence", L"mskyak",
     L"SELECT * FROM MSHONB.dbo.MHSCTB, MSTORI.dbo.MTMISE WHERE MSTORI.dbo.MTMISE.MiseID = 1",
     L"SELECT * FROM MSHONB.MHSCTB, MSTORI.MTMISE WHERE MSTORI.MTMISE.MiseID = 1"},
    {"Version", L"mskyak", L"SELECT @@version", L"SELECT " + kVersionFromMaster},
    {"VersionOnMaster", L"master", L"select @@VERSION as v",
     L"select (SELECT version FROM main.server_info LIMIT 1) as v"},
    {"LongerVariableStays", L"mskyak", L"SELECT @@versions", L"SELECT @@versions"},
    {"NoDatabaseStays", L"mskyak", L"SELECT * FROM dbo.MTGIJU", L"SELECT * FROM dbo.MTGIJU"},
    {"LongerSchemaStays", L"mskyak", L"SELECT * FROM MSTORI.dbox.MTGIJU",
     L"SELECT * FROM MSTORI.dbox.MTGIJU"},
    {"TrailingSchemaStays", L"mskyak", L"SELECT MSTORI.dbo.", L"SELECT MSTORI.dbo."},
    {"DefaultSchemaStays", L"mskyak", L"SELECT * FROM MSTORI..MTGIJU",
     L"SELECT * FROM MSTORI..MTGIJU"},
    {"LiteralsStay", L"mskyak",
     L"UPDATE MSTORI.dbo.MTMISE SET Memo = 'MSTORI.dbo.MTMISE @@version' WHERE SyoriDate = "
     L"'2024/04/01'",
     L"UPDATE MSTORI.MTMISE SET Memo = 'MSTORI.dbo.MTMISE @@version' WHERE SyoriDate = "
     L"'2024/04/01'"},
    {"DoubledQuoteInLiteral", L"mskyak", L"SELECT 'it''s MSTORI.dbo.X' FROM MSTORI.dbo.T",
     L"SELECT 'it''s MSTORI.dbo.X' FROM MSTORI.T"},
    {"JapaneseTextStays", L"mstori", L"SELECT 'カット' FROM MSTORI.dbo.MTGIJU",
     L"SELECT 'カット' FROM main.MTGIJU"},
    {"NothingToDo", L"mskyak", L"Select * from MlMsno", L"Select * from MlMsno"},
    {"Empty", L"mskyak", L"", L""},
};
INSTANTIATE_TEST_SUITE_P(Texts, AdaptSandboxStatement, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
