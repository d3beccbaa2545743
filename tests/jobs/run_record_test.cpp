// ZENOWA.LOG: lines appended, never rewritten, never failing what they
// record; the last run's line found for the restore's confirmation.
#include "jobs/run_record.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kFolder = L"C:\\zenowa_log";

RunRecord record(const wchar_t* what, std::optional<AppError> error = std::nullopt) {
    RunRecord r;
    r.started = L"2026/12/12 09:05:00";
    r.computer = L"SALON-PC";
    r.user = L"staff";
    r.shop = 12;
    r.what = what;
    r.tables = {{MasterTable::Giju, 2, L"バックアップ作成"},
                {MasterTable::Mise, 1, L"バックアップ既存"}};
    r.error = std::move(error);
    return r;
}

class RunRecordTest : public testing::Test {
  protected:
    void SetUp() override { Remove_Tree(kFolder); }
    void TearDown() override { Remove_Tree(kFolder); }
};

TEST_F(RunRecordTest, LinesOfACompletedAndAFailedRun) {
    EXPECT_EQ(Record_Line(record(L"実行 技術=内税")),
              L"2026/12/12 09:05:00 実行 技術=内税 店舗=12 コンピューター=SALON-PC ユーザー=staff"
              L" MTGIJU=2件(バックアップ作成) MTMISE=1件(バックアップ既存) 完了");
    EXPECT_EQ(Record_Line(record(L"復元", AppError(547, L"[23000] 制約\r\n違反\tです"))),
              L"2026/12/12 09:05:00 復元 店舗=12 コンピューター=SALON-PC ユーザー=staff"
              L" MTGIJU=2件(バックアップ作成) MTMISE=1件(バックアップ既存)"
              L" エラー 547: [23000] 制約  違反 です");
}

TEST_F(RunRecordTest, AppendedInShiftJisAndFoundAgain) {
    ScopedDir folder(kFolder);
    EXPECT_EQ(Last_Run_Line(kFolder), L"");
    Append_Record(kFolder, record(L"実行 技術=内税"));
    const std::string first = Read_Bytes(kFolder + L"\\ZENOWA.LOG");
    EXPECT_EQ(first, To_Ansi(Record_Line(record(L"実行 技術=内税")) + L"\r\n"));
    Append_Record(kFolder, record(L"復元"));
    const std::string both = Read_Bytes(kFolder + L"\\ZENOWA.LOG");
    EXPECT_EQ(both.substr(0, first.size()), first) << "never rewritten";
    EXPECT_EQ(both.size(), first.size() + To_Ansi(Record_Line(record(L"復元")) + L"\r\n").size());
    // The restore's line is no run's.
    EXPECT_EQ(Last_Run_Line(kFolder), Record_Line(record(L"実行 技術=内税")));
}

// A folder that is not there (or a log that cannot be opened) loses the
// line and nothing else.
TEST_F(RunRecordTest, UnwritableLogIsGivenUpSilently) {
    Append_Record(kFolder, record(L"実行"));
    EXPECT_FALSE(Exists(kFolder));
    ScopedDir folder(kFolder);
    ScopedDir in_the_way(kFolder + L"\\ZENOWA.LOG");
    Append_Record(kFolder, record(L"実行"));
    EXPECT_EQ(Last_Run_Line(kFolder), L"");
}

} // namespace
