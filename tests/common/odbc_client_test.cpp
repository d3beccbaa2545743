// The ODBC client on a small sandbox, through the real SQLite3 driver.
#include "common/error.h"
#include "common/platform.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kLogin = L"Provider=SQLOLEDB;server=SV01;uid=KNGJ-EVE-TUFRBA;pwd=HVD629;";

class ClientTest : public testing::Test {
  protected:
    void SetUp() override {
        sb.add_master(L"SV01");
        sb.run(
            L"SV01", L"mstori",
            L"CREATE TABLE MTGIJU(GijutuID INTEGER, Name TEXT, Price INTEGER, KosinDate DATETIME);"
            L"INSERT INTO MTGIJU VALUES (1, 'カット', 4400, '2024/04/01');"
            L"INSERT INTO MTGIJU VALUES (2, '', NULL, NULL);");
    }
    SandboxDir sb;
};

TEST_F(ClientTest, ReadsRowsInOrder) {
    Connection cn;
    cn.Set_ConnectionString(kLogin + L"database=MSTORI");
    cn.Open();
    Recordset rs;
    rs.Open(L"SELECT * FROM MSTORI.dbo.MTGIJU ORDER BY GijutuID", cn, CursorType::ForwardOnly);
    EXPECT_EQ(rs.Row_Text(L"\t", L"\r\n", L"<n>"), L"1\tカット\t4400\t2024/04/01\r\n");
    EXPECT_EQ(rs.Row_Text(L"\t", L"\r\n", L"<n>"), L"2\t\t<n>\t<n>\r\n");
    EXPECT_TRUE(rs.At_EOF());
    EXPECT_EQ(sb.rows(L"SV01", L"mstori", L"SELECT GijutuID, Price FROM MTGIJU"),
              (Rows{L"1|4400", L"2|<null>"}));
}

} // namespace
