// The connection and its recordsets on a small sandbox, through the real SQLite3 driver: the
// main connection sits on mskyak and reaches mstori's tables by name, as the
// tool's own statements do.
#include "basics/error.h"
#include "database/connection.h"
#include "database/recordset.h"
#include "support/raised.h"
#include "support/read_lock.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

class ClientTest : public testing::Test {
  protected:
    void SetUp() override {
        sb.add_main_server();
        sb.run(L"SV01", L"mstori",
               L"CREATE TABLE MTGIJU(GijutuID INTEGER, GijutuName VARCHAR(-1), "
               L"Price REAL, KosinDate DATETIME);"
               L"INSERT INTO MTGIJU VALUES (1, 'カット', 4400, '2024/04/01');"
               L"INSERT INTO MTGIJU VALUES (2, '', NULL, NULL);"
               L"INSERT INTO MTGIJU VALUES (3, 'ｶﾗｰ ロング', 8800.5, '2024/03/31');");
        cn.Set_ConnectionString(sb.main_connection());
        cn.Open();
    }
    Rows giju() { return sb.rows(L"SV01", L"mstori", L"SELECT GijutuID FROM MTGIJU ORDER BY 1"); }

    SandboxDir sb;
    Connection cn;
    Recordset rs;
};

// A failure the driver reports carries the first record's SQLSTATE on its
// own, as its description leads with it, and tells its cause through what().
TEST_F(ClientTest, DriverErrorCarriesItsState) {
    const auto e = Raised_By([&] { cn.Execute(L"SELECT * FROM MSTORI.dbo.NOSUCHTABLE"); });
    ASSERT_TRUE(e) << "no error";
    EXPECT_EQ(e->sqlstate().size(), 5u) << Utf8(e->description());
    EXPECT_EQ(e->description().rfind(L"[" + e->sqlstate() + L"] ", 0), 0u)
        << Utf8(e->description());
    EXPECT_EQ(std::string(e->what()), Utf8(e->description()));
}

TEST_F(ClientTest, ReadsRowsAsText) {
    rs.Open(L"SELECT * FROM MSTORI.dbo.MTGIJU ORDER BY GijutuID", cn, CursorType::ForwardOnly);
    EXPECT_EQ(rs.Row_Text(L"\t", L"\r\n", L"<n>"), L"1\tカット\t4400\t2024/04/01\r\n");
    EXPECT_EQ(rs.Row_Text(L"\t", L"\r\n", L"<n>"), L"2\t\t<n>\t<n>\r\n");
    EXPECT_EQ(rs.Row_Text(L",", L"", L""), L"3,ｶﾗｰ ロング,8800.5,2024/03/31");
    EXPECT_TRUE(rs.At_EOF());
    EXPECT_FALSE(rs.At_BOF());
    EXPECT_EQ(Error_Number([&] { rs.Row_Text(L"\t", L"", L""); }), kErrNoCurrentRow);
}

TEST_F(ClientTest, FieldsByNameAndPositionAreTyped) {
    rs.Set_CursorLocation(CursorLocation::Client);
    rs.Open(L"SELECT * FROM MSTORI.dbo.MTGIJU WHERE GijutuID <> 2 ORDER BY GijutuID", cn,
            CursorType::Static);
    ASSERT_EQ(rs.Field_Count(), 4);
    EXPECT_EQ(rs.Field_Name(1), L"GijutuName");
    EXPECT_FALSE(rs.At_BOF());
    EXPECT_EQ(rs.Field(L"gijutuid"), FieldValue(1.0));
    EXPECT_EQ(rs.Field(1), FieldValue(std::wstring(L"カット")));
    EXPECT_EQ(rs.Field(L"KosinDate"), FieldValue(DateTime{2024, 4, 1}));
    rs.MoveNext();
    EXPECT_EQ(rs.Field(L"Price"), FieldValue(8800.5));
    EXPECT_EQ(Error_Number([&] { rs.Field(L"Nothing"); }), kErrFieldNotFound);
    EXPECT_EQ(Error_Number([&] { rs.Field(4); }), kErrFieldNotFound);
    EXPECT_EQ(Error_Number([&] { rs.Field(-1); }), kErrFieldNotFound);
    rs.MoveNext();
    EXPECT_TRUE(rs.At_EOF());
    EXPECT_EQ(Error_Number([&] { rs.Field(0); }), kErrNoCurrentRow);
    EXPECT_EQ(Error_Number([&] { rs.MoveNext(); }), kErrNoCurrentRow);
    rs.Close();
    EXPECT_EQ(Error_Number([&] { rs.At_EOF(); }), kErrNotOpen);
}

TEST_F(ClientTest, EmptyResultIsAtBothEnds) {
    rs.Open(L"SELECT * FROM MSTORI.dbo.MTGIJU WHERE GijutuID = 99", cn, CursorType::ForwardOnly);
    EXPECT_TRUE(rs.At_BOF());
    EXPECT_TRUE(rs.At_EOF());
    EXPECT_EQ(rs.Field_Count(), 4);
}

TEST_F(ClientTest, NullsComeBackAsNull) {
    rs.Open(L"SELECT Price, KosinDate, GijutuName FROM MSTORI.dbo.MTGIJU WHERE GijutuID = 2", cn,
            CursorType::ForwardOnly);
    EXPECT_TRUE(Is_Null(rs.Field(0)));
    EXPECT_TRUE(Is_Null(rs.Field(1)));
    EXPECT_EQ(rs.Field(2), FieldValue(std::wstring()));
}

TEST_F(ClientTest, LongTextReadsWhole) {
    std::wstring long_text;
    for (int i = 0; i < 2500; ++i)
        long_text += L"技術" + std::to_wstring(i % 10);
    cn.Execute(L"UPDATE MSTORI.dbo.MTGIJU SET GijutuName = '" + long_text +
               L"' WHERE GijutuID = 1");
    rs.Open(L"SELECT GijutuName FROM MSTORI.dbo.MTGIJU WHERE GijutuID = 1", cn,
            CursorType::ForwardOnly);
    EXPECT_EQ(rs.Field(0), FieldValue(long_text));
}

TEST_F(ClientTest, VersionReadsServerInfo) {
    rs.Open(L"SELECT @@version AS v", cn, CursorType::ForwardOnly);
    EXPECT_EQ(rs.Field(L"v"),
              FieldValue(std::wstring(L"Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)")));
}

TEST(SandboxLogin, ServerWithoutMasterTakesAnyLogin) {
    SandboxDir sb;
    sb.run(L"SV02", L"mskyak", L"CREATE TABLE MKKYAK(KyakID INTEGER)");
    Connection cn;
    cn.Set_ConnectionString(L"Provider=SQLOLEDB;server=" + sb.server(L"SV02") +
                            L";uid=anyone;pwd=any;database=MSKYAK");
    cn.Open();
    EXPECT_TRUE(cn.Is_Open());
}

TEST_F(ClientTest, RollbackLeavesNothingBehind) {
    cn.BeginTrans();
    EXPECT_TRUE(cn.In_Transaction());
    cn.Execute(L"UPDATE MSTORI.dbo.MTGIJU SET GijutuID = GijutuID + 10");
    cn.Execute(L"INSERT INTO MSKYAK.dbo.MKKYAK VALUES (5)");
    rs.Open(L"SELECT count(*) FROM MSTORI.dbo.MTGIJU WHERE GijutuID > 10", cn,
            CursorType::ForwardOnly);
    EXPECT_EQ(rs.Field(0), FieldValue(3.0)); // the transaction sees its own change
    rs.Close();
    cn.RollbackTrans();
    EXPECT_FALSE(cn.In_Transaction());
    EXPECT_EQ(giju(), (Rows{L"1", L"2", L"3"}));
    EXPECT_EQ(sb.rows(L"SV01", L"mskyak", L"SELECT count(*) FROM MKKYAK"), Rows{L"0"});
}

TEST_F(ClientTest, CommitKeepsAndAutocommitReturns) {
    cn.BeginTrans();
    cn.Execute(L"DELETE FROM MSTORI.dbo.MTGIJU WHERE GijutuID = 2");
    cn.CommitTrans();
    EXPECT_EQ(giju(), (Rows{L"1", L"3"}));
    cn.Execute(L"DELETE FROM MSTORI.dbo.MTGIJU WHERE GijutuID = 3");
    EXPECT_EQ(giju(), Rows{L"1"});
}

TEST_F(ClientTest, TransactionObjectRollsBackWhatItDidNotCommit) {
    {
        Transaction transaction(cn);
        EXPECT_TRUE(cn.In_Transaction());
        cn.Execute(L"DELETE FROM MSTORI.dbo.MTGIJU");
    }
    EXPECT_FALSE(cn.In_Transaction());
    EXPECT_EQ(giju(), (Rows{L"1", L"2", L"3"}));
    {
        Transaction transaction(cn);
        cn.Execute(L"DELETE FROM MSTORI.dbo.MTGIJU WHERE GijutuID = 2");
        transaction.Commit();
    }
    EXPECT_EQ(giju(), (Rows{L"1", L"3"}));
    cn.Execute(L"DELETE FROM MSTORI.dbo.MTGIJU WHERE GijutuID = 3"); // autocommit again
    EXPECT_EQ(giju(), Rows{L"1"});
}

// A connection holds one transaction: a second one is refused and leaves the
// first as it was, so that the first still commits what it did (a nested one
// going out of scope would have rolled it back).
TEST_F(ClientTest, SecondTransactionIsRefusedAndTheFirstGoesOn) {
    Transaction outer(cn);
    cn.Execute(L"DELETE FROM MSTORI.dbo.MTGIJU WHERE GijutuID = 2");
    EXPECT_EQ(Error_Number([&] { Transaction inner(cn); }), kErrTransactionOpen);
    EXPECT_EQ(Error_Number([&] { cn.BeginTrans(); }), kErrTransactionOpen);
    EXPECT_TRUE(cn.In_Transaction());
    cn.Execute(L"DELETE FROM MSTORI.dbo.MTGIJU WHERE GijutuID = 3");
    outer.Commit();
    EXPECT_EQ(giju(), Rows{L"1"});
}

// Another program reads the table through the commit and lets go of its lock
// shortly after the commit gave up: the commit's failure is reported with
// the driver's own number and text, and nothing of the transaction remains,
// although the database could be written again by then.
TEST_F(ClientTest, CommitRefusedByALockKeepsNothingAndNamesTheCause) {
    if (SandboxDir::tds())
        GTEST_SKIP() << "a read lock on the SQLite file; through the TDS test server the "
                        "server's own faults end a commit";
    Connection writer;
    writer.Set_ConnectionTimeout(1); // the sandbox driver's wait for a lock
    writer.Set_ConnectionString(sb.main_connection());
    writer.Open();
    std::optional<AppError> e;
    {
        ReadLock lock(sb.main_connection(), L"SELECT * FROM MSTORI.dbo.MTGIJU");
        Transaction transaction(writer);
        writer.Execute(L"UPDATE MSTORI.dbo.MTGIJU SET GijutuID = GijutuID + 10");
        lock.release_after(3000); // the driver gives up after about 2 s
        e = Raised_By([&] { transaction.Commit(); });
    }
    ASSERT_TRUE(e) << "committed";
    EXPECT_EQ(e->number(), 5) << Utf8(e->description()); // SQLITE_BUSY
    EXPECT_NE(e->description().find(L"database is locked"), std::wstring::npos)
        << Utf8(e->description());
    EXPECT_FALSE(writer.Is_Open()) << "the connection is given up after a failed commit";
    EXPECT_EQ(giju(), (Rows{L"1", L"2", L"3"}));
}

TEST_F(ClientTest, CloseInsideATransactionRollsBack) {
    cn.BeginTrans();
    cn.Execute(L"DELETE FROM MSTORI.dbo.MTGIJU");
    cn.Close();
    EXPECT_FALSE(cn.Is_Open());
    EXPECT_EQ(giju(), (Rows{L"1", L"2", L"3"}));
}

TEST_F(ClientTest, DestroyedInsideATransactionRollsBack) {
    {
        Connection other;
        other.Set_ConnectionString(sb.main_connection());
        other.Open();
        other.BeginTrans();
        other.Execute(L"DELETE FROM MSTORI.dbo.MTGIJU");
    }
    cn.Execute(L"DELETE FROM MSTORI.dbo.MTGIJU WHERE GijutuID = 3"); // not locked out
    EXPECT_EQ(giju(), (Rows{L"1", L"2"}));
}

TEST_F(ClientTest, RecordsetMayOutliveItsConnection) {
    {
        Connection other;
        other.Set_ConnectionString(sb.main_connection());
        other.Open();
        rs.Open(L"SELECT * FROM MSTORI.dbo.MTGIJU", other, CursorType::ForwardOnly);
        other.Close();
    }
    rs.Close();
    EXPECT_FALSE(rs.Is_Open());
}

TEST_F(ClientTest, MisuseRaisesNumberedErrors) {
    EXPECT_EQ(Error_Number([&] { cn.CommitTrans(); }), kErrNotOpen);
    EXPECT_EQ(Error_Number([&] { cn.RollbackTrans(); }), kErrNotOpen);
    EXPECT_EQ(Error_Number([&] { cn.Open(); }), kErrNotOpen);
    cn.Close();
    EXPECT_EQ(Error_Number([&] { cn.Close(); }), kErrNotOpen);
    EXPECT_EQ(Error_Number([&] { cn.Execute(L"SELECT 1"); }), kErrNotOpen);
    EXPECT_EQ(Error_Number([&] { cn.BeginTrans(); }), kErrNotOpen);
    EXPECT_EQ(Error_Number([&] { rs.Open(L"SELECT 1", cn, CursorType::ForwardOnly); }),
              kErrNotOpen);
    Connection never_opened;
    EXPECT_EQ(Error_Number([&] { never_opened.Close(); }), kErrNotOpen);
}

TEST_F(ClientTest, FailedStatementCarriesTheDriversMessage) {
    const auto e = Raised_By([&] { cn.Execute(L"UPDATE MSTORI.dbo.NOTABLE SET a = 1"); });
    ASSERT_TRUE(e) << "no error";
    EXPECT_NE(e->number(), 0);
    EXPECT_NE(e->number(), -1);
    EXPECT_NE(e->description().find(L"NOTABLE"), std::wstring::npos) << Utf8(e->description());
}

// Whatever the driver echoes, the password never reaches an error text.
struct PasswordCase {
    const char* name;
    std::wstring server, uid, pwd, database;
    std::wstring statement; // run once open
};
std::ostream& operator<<(std::ostream& os, const PasswordCase& c) {
    return os << c.name;
}
class PasswordHidden : public ClientTest, public testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordHidden, InNoErrorText) {
    const auto& c = GetParam();
    Connection other;
    other.Set_ConnectionString(L"Provider=SQLOLEDB;server=" + sb.server(c.server) + L";uid=" +
                               c.uid + L";pwd=" + c.pwd + L";database=" + c.database);
    const auto e = Raised_By([&] {
        other.Open();
        other.Execute(c.statement);
    });
    ASSERT_TRUE(e) << "no error";
    EXPECT_EQ(e->description().find(c.pwd), std::wstring::npos) << Utf8(e->description());
}
INSTANTIATE_TEST_SUITE_P(
    Errors, PasswordHidden,
    testing::Values(
        PasswordCase{"RefusedLogin", L"SV01", L"KNGJ-EVE-TUFRBA", L"Zq7x", L"MSKYAK", L""},
        PasswordCase{"MissingServer", L"Zq7x", L"KNGJ-EVE-TUFRBA", L"Zq7x", L"MSKYAK", L""},
        PasswordCase{"MissingDatabase", L"SV01", L"KNGJ-EVE-TUFRBA", L"zq7x", L"zq7x", L""},
        PasswordCase{"EchoedStatement", L"SV01", L"KNGJ-EVE-TUFRBA", L"HVD629", L"MSKYAK",
                     L"SELECT * FROM HVD629"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
