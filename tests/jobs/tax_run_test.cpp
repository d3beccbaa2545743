// The run's database work on a sandbox shop: a backup failure after which
// the server no longer holds the run's transaction, a processing date that
// moved since start-up, and another change holding the shop's lock.
#include "basics/error.h"
#include "database/recordset.h"
#include "jobs/change_lock.h"
#include "jobs/restore_run.h"
#include "jobs/tax_run.h"
#include "support/raised.h"
#include "support/read_lock.h"
#include "support/run_shop.h"
#include "win32/system.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

class TaxRunTest : public RunShopTest {
  protected:
    std::vector<std::wstring> shown;
};

// A folder in the way of the menus' backup file makes that backup fail.
// While its message shows, the server ends the transaction (as it does for
// a deadlock victim or a broken connection): the run must stop, and no
// change may remain.
TEST_F(TaxRunTest, TransactionEndedDuringAFailedBackupEndsTheRun) {
    ScopedDir in_the_way(ShopInstall::Backup_File(L"MTGIJU10%.CSV.tmp"));
    Set_MessageHook([&](const std::wstring& text, const std::wstring&, unsigned) {
        shown.push_back(text);
        cn.Execute(L"ROLLBACK");
        return IDOK;
    });
    const auto e = Raised_By([&] {
        Run_Tax_Change(cn, 12, {1, 2, 0, 0}, L"2026/12/12", ShopInstall::kBackupDir);
    });
    EXPECT_TRUE(e) << "the run went on outside its transaction";
    if (e) {
        EXPECT_EQ(e->number(), kErrTransactionEnded) << Utf8(e->description());
    }
    EXPECT_EQ(shown, std::vector<std::wstring>{L"MTGIJU10%.CSVの作成に失敗しました"});
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(shop.products(), ShopInstall::kProductsBefore);
    EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
}

// The connection drops while the menus' backup reads a long memo again on
// its own: the run ends with the error report, and nothing has changed.
TEST_F(TaxRunTest, ConnectionDroppedWhileALongValueIsReadAgainEndsTheRun) {
    if (!SandboxDir::tds())
        GTEST_SKIP() << "a connection dropped by the TDS test server";
    // The second menu of the backup's order gets a memo longer than its
    // buffer, so that it is read again while the file is written.
    shop.sandbox().run(
        ShopInstall::kServer, L"mstori",
        L"ALTER TABLE MTGIJU ADD COLUMN Biko VARCHAR(-1);"
        L"UPDATE MTGIJU SET Biko = replace(hex(zeroblob(5000)), '00', 'メ') WHERE rowid = "
        L"(SELECT rowid FROM MTGIJU ORDER BY GlobalID, MiseID, GijutuID, ShumokuID LIMIT 1 OFFSET "
        L"1)");
    // The requests up to that row's reading again, counted by a server that
    // is ended right after it.
    const std::wstring stats = shop.sandbox().path() + L"/SV01.stats";
    cn.Close();
    shop.sandbox().restart_server(ShopInstall::kServer, {}, stats);
    {
        Connection probe;
        probe.Set_ConnectionString(shop.sandbox().main_connection());
        probe.Open();
        Transaction transaction(probe);
        Recordset rs;
        rs.Open(L"SELECT * From MSTORI.dbo.MTGIJU  ORDER BY GlobalID, MiseID, GijutuID, ShumokuID",
                probe, CursorType::Static);
        rs.MoveNext();
        shop.restart_server({});
    }
    std::string line;
    for (int i = 0; i < 250 && line.find('\n') == std::string::npos; ++i, Sleep(20))
        line = Read_Bytes(stats);
    ASSERT_EQ(line.rfind("connection 1 requests ", 0), 0u) << line;
    shop.restart_server({L"drop:request=" + std::to_wstring(std::stol(line.substr(22)))});
    cn.Set_ConnectionString(shop.sandbox().main_connection());
    cn.Open();
    Set_MessageHook([&](const std::wstring& text, const std::wstring&, unsigned) {
        shown.push_back(text);
        return IDOK;
    });
    try {
        Run_Tax_Change(cn, 12, {1, 2, 0, 0}, L"2026/12/12", ShopInstall::kBackupDir);
        ADD_FAILURE() << "the run went on without its connection";
    } catch (const AppError& e) {
        EXPECT_NE(e.number(), 0) << Utf8(e.description());
    }
    EXPECT_EQ(shown, std::vector<std::wstring>{L"MTGIJU10%.CSVの作成に失敗しました"});
    EXPECT_FALSE(File_Exists(ShopInstall::Backup_File(L"MTGIJU10%.CSV")));
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(shop.products(), ShopInstall::kProductsBefore);
    EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
}

// With the transaction still open, a backup that could not be written only
// shows its message and the run completes.
TEST_F(TaxRunTest, FailedBackupWithTheTransactionOpenLetsTheRunGoOn) {
    ScopedDir in_the_way(ShopInstall::Backup_File(L"MTGIJU10%.CSV.tmp"));
    Set_MessageHook([&](const std::wstring& text, const std::wstring&, unsigned) {
        shown.push_back(text);
        return IDOK;
    });
    Run_Tax_Change(cn, 12, {1, -1, 0, 0}, L"2026/12/12", ShopInstall::kBackupDir);
    EXPECT_EQ(shown, std::vector<std::wstring>{L"MTGIJU10%.CSVの作成に失敗しました"});
    EXPECT_NE(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_NE(shop.shop_row(), ShopInstall::kShopBefore);
}

// Another program reads the menus through the commit and lets go shortly
// after the commit gave up: the run reads the shop again, finds nothing of
// it in the database and says so, with the driver's own error.
TEST_F(TaxRunTest, CommitRefusedByALockLeavesTheShopAsItWas) {
    if (SandboxDir::tds())
        GTEST_SKIP() << "a read lock on the SQLite file; through the TDS test server the "
                        "server's own faults end a commit";
    Connection writer;
    writer.Set_ConnectionTimeout(1); // the sandbox driver gives up after about 2 s
    writer.Set_ConnectionString(shop.sandbox().main_connection());
    writer.Open();
    Set_MessageHook([&](const std::wstring& text, const std::wstring&, unsigned) {
        shown.push_back(text);
        return IDOK;
    });
    {
        ReadLock lock(shop.sandbox().main_connection(), L"SELECT * FROM MSTORI.dbo.MTGIJU");
        lock.release_after(3000);
        const RunRecord record =
            Run_Tax_Change(writer, 12, {0, 2, 1, 2}, L"2026/12/12", ShopInstall::kBackupDir);
        EXPECT_EQ(record.outcome, Outcome::FoundOut) << "the run committed while the lock was held";
        ASSERT_TRUE(record.error);
        EXPECT_EQ(record.error->number(), 5) << Utf8(record.error->description());
        EXPECT_NE(record.error->description().find(L"database is locked"), std::wstring::npos);
    } // the lock is let go here at the latest
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(shop.products(), ShopInstall::kProductsBefore);
    EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
}

// The host's day change came while the window stood open: the run stops
// before its first backup, recorded as failed, with nothing changed.
TEST_F(TaxRunTest, ProcessingDateMovedSinceStartUpStopsTheRun) {
    shop.sandbox().run(ShopInstall::kServer, L"mstori",
                       L"UPDATE MTMISE SET SyoriDate = '2026/12/13' WHERE MiseID = 12");
    const auto e = Raised_By([&] {
        Run_Tax_Change(cn, 12, {1, 2, 0, 0}, L"2026/12/12", ShopInstall::kBackupDir);
    });
    ASSERT_TRUE(e) << "the run stamped its rows with a day the host has left";
    EXPECT_EQ(e->number(), kErrDateMoved);
    EXPECT_EQ(e->description(),
              L"画面を開いた後で処理日付が変わりました（開いたとき 2026/12/12、現在 "
              L"2026/12/13）。何も変更していません。ゼノワを終了し、起動し直して"
              L"から実行してください。");
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(shop.products(), ShopInstall::kProductsBefore);
    EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
    EXPECT_FALSE(File_Exists(ShopInstall::Backup_File(L"MTGIJU10%.CSV")));
    const auto changes = Read_Record(ShopInstall::kBackupDir);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].outcome, Outcome::Failed);
}

// Another PC's change of the shop, holding the shop's lock in its
// transaction, as sp_getapplock takes it.
class OtherChange {
  public:
    explicit OtherChange(const std::wstring& connection) {
        cn_.Set_ConnectionString(connection);
        cn_.Open();
        transaction_ = std::make_unique<Transaction>(cn_);
        Recordset rs;
        rs.Open(Change_Lock_Batch(12), cn_, CursorType::ForwardOnly);
        granted_ = rs.Field(0) == FieldValue(0.0);
        rs.Close();
    }
    bool granted() const { return granted_; }
    // Its transaction ends, and the lock with it.
    void end() { transaction_.reset(); }

  private:
    Connection cn_;
    std::unique_ptr<Transaction> transaction_;
    bool granted_ = false;
};

// While another change holds the shop's lock, a run waits the lock's time
// and is refused with nothing changed; once that change has ended, it runs.
TEST_F(TaxRunTest, RunIsRefusedWhileAnotherChangeOfTheShopRuns) {
    if (!SandboxDir::tds())
        GTEST_SKIP() << "the sandbox has no server to hold an application lock";
    OtherChange other(shop.sandbox().main_connection());
    ASSERT_TRUE(other.granted());
    const DWORD start = GetTickCount();
    const auto e = Raised_By([&] {
        Run_Tax_Change(cn, 12, {1, 2, 0, 0}, L"2026/12/12", ShopInstall::kBackupDir);
    });
    std::printf("refused after %lu ms\n", GetTickCount() - start);
    ASSERT_TRUE(e) << "two changes of one shop ran at once";
    EXPECT_EQ(e->number(), kErrChangeRunning);
    EXPECT_EQ(e->description(),
              L"店舗 12 で別の変更が実行中です（別のパソコンか、このパソコンの別のユーザー）。"
              L"何も変更していません。その変更が終わってから、もう一度実行してください。");
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_FALSE(File_Exists(ShopInstall::Backup_File(L"MTGIJU10%.CSV")));
    const auto changes = Read_Record(ShopInstall::kBackupDir);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].outcome, Outcome::Failed);
    const std::wstring log = From_Ansi(Read_Bytes(ShopInstall::Backup_File(L"ZENOWA.LOG")));
    EXPECT_NE(log.find(L" 結果=エラー エラー 3260: 店舗 12 で別の変更が実行中です"),
              std::wstring::npos)
        << Utf8(log);

    other.end();
    EXPECT_EQ(Run_Tax_Change(cn, 12, {1, 2, 0, 0}, L"2026/12/12", ShopInstall::kBackupDir).outcome,
              Outcome::Completed);
    EXPECT_NE(shop.menus(), ShopInstall::kMenusBefore);
}

// A change without an end line may still be running in another session:
// it is settled only under the shop's lock, never while the lock is held.
TEST_F(TaxRunTest, UnfinishedChangeIsNotSettledWhileTheShopsLockIsHeld) {
    if (!SandboxDir::tds())
        GTEST_SKIP() << "the sandbox has no server to hold an application lock";
    Append_Line(ShopInstall::kBackupDir, Start_Line(Begin_Record(12, L"実行 技術=内税")));
    OtherChange other(shop.sandbox().main_connection());
    ASSERT_TRUE(other.granted());
    EXPECT_EQ(Error_Number([&] { Plan_Restore(cn, 12, ShopInstall::kBackupDir); }),
              kErrChangeRunning);
    EXPECT_EQ(Read_Record(ShopInstall::kBackupDir).back().outcome, Outcome::Unfinished);
    other.end();
    Plan_Restore(cn, 12, ShopInstall::kBackupDir);
    EXPECT_EQ(Read_Record(ShopInstall::kBackupDir).back().outcome, Outcome::FoundOut);
}

} // namespace
