// ZENOWA.LOG: a change's start, backup and end lines, appended and never
// rewritten, read back as changes whatever else the file holds.
#include "jobs/run_record.h"
#include "support/test_support.h"
#include "win32/system.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kFolder = L"C:\\zenowa_log";
const std::wstring kLog = kFolder + L"\\ZENOWA.LOG";
const std::wstring kDigest(64, L'a');

RunRecord record(const wchar_t* what) {
    RunRecord r;
    r.number = L"20261212090500-42";
    r.started = L"2026/12/12 09:05:00";
    r.computer = L"SALON-PC";
    r.user = L"staff member";
    r.shop = 12;
    r.what = what;
    r.tables = {{MasterTable::Giju, 2, L"MTGIJU10%_3.CSV", {1234, kDigest}},
                {MasterTable::Mise, 1, L"", {}}};
    return r;
}

class RunRecordTest : public testing::Test {
  protected:
    void SetUp() override { Remove_Tree(kFolder); }
    void TearDown() override { Remove_Tree(kFolder); }
    // The lines of a completed change, as the tool appends them.
    void append_change(const RunRecord& r) {
        Append_Line(kFolder, Start_Line(r));
        for (const TableRecord& t : r.tables)
            Append_Line(kFolder, Backup_Line(r, t));
        Append_End(kFolder, r);
    }
};

// The time of a line written now: the line without it.
std::wstring untimed(const std::wstring& line) {
    return line.substr(20);
}

TEST_F(RunRecordTest, LinesOfAChange) {
    RunRecord r = record(L"実行 技術=内税");
    EXPECT_EQ(Start_Line(r), L"2026/12/12 09:05:00 実行 技術=内税 店舗=12 コンピューター=SALON-PC"
                             L" ユーザー=staff member 番号=20261212090500-42 開始");
    EXPECT_EQ(
        untimed(Backup_Line(r, r.tables[0])),
        L"保存 番号=20261212090500-42 表=MTGIJU ファイル=MTGIJU10%_3.CSV バイト=1234 SHA256=" +
            kDigest);
    EXPECT_EQ(untimed(Backup_Line(r, r.tables[1])), L"保存 番号=20261212090500-42 表=MTMISE 失敗");
    r.outcome = Outcome::Completed;
    EXPECT_EQ(untimed(End_Line(r)),
              L"実行 技術=内税 店舗=12 コンピューター=SALON-PC ユーザー=staff "
              L"member 番号=20261212090500-42 結果=完了 MTGIJU=2件 MTMISE=1件");
    r.outcome = Outcome::Failed;
    r.error = AppError(547, L"[23000] 制約\r\n違反\tです");
    EXPECT_TRUE(untimed(End_Line(r))
                    .ends_with(L"結果=エラー MTGIJU=2件 MTMISE=1件"
                               L" エラー 547: [23000] 制約  違反 です"));
}

TEST_F(RunRecordTest, AppendedInShiftJisNeverRewrittenAndReadBack) {
    ScopedDir folder(kFolder);
    RunRecord first = record(L"実行 技術=内税");
    first.outcome = Outcome::Completed;
    append_change(first);
    const std::string bytes = Read_Bytes(kLog);
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n") + 2), To_Ansi(Start_Line(first) + L"\r\n"));
    RunRecord second = record(L"復元 (2026/12/12 09:05:00の変更を元に戻す)");
    second.number = L"20261212091000-43";
    Append_Line(kFolder, Start_Line(second));
    EXPECT_EQ(Read_Bytes(kLog).substr(0, bytes.size()), bytes) << "never rewritten";

    const auto changes = Read_Record(kFolder);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].outcome, Outcome::Completed);
    EXPECT_EQ(changes[0].user, L"staff member");
    EXPECT_EQ(changes[0].what, L"実行 技術=内税");
    ASSERT_EQ(changes[0].tables.size(), 2u);
    EXPECT_EQ(changes[0].tables[0].file, L"MTGIJU10%_3.CSV");
    EXPECT_EQ(changes[0].tables[0].seal.size, 1234u);
    EXPECT_EQ(changes[0].tables[0].seal.sha256, kDigest);
    EXPECT_EQ(changes[0].tables[1].file, L"") << "a failed backup";
    EXPECT_EQ(changes[1].outcome, Outcome::Unfinished);
    EXPECT_EQ(changes[1].what, L"復元 (2026/12/12 09:05:00の変更を元に戻す)");
    EXPECT_EQ(Change_Text(changes[1]),
              L"2026/12/12 09:05:00 復元 (2026/12/12 09:05:00の変更を元に戻す)");
}

// Whatever else the log holds, the changes are read as they were recorded,
// and a line appended after a line cut short stands on its own.
TEST_F(RunRecordTest, BadContentsNeverStopTheReading) {
    struct Case {
        const char* name;
        std::string before, after;
    };
    const Case cases[] = {
        {"BlankLines", "\r\n\r\n", "\r\n"},
        {"ShortLines", "x\r\n2026/12\r\n", "a\r\n"},
        {"Binary", std::string("\0\xff\x81\r\x0a\x82\x00", 7) + "\r\n",
         std::string("\xfe\x00\r\n", 4)},
        {"VeryLong", std::string(100000, 'x') + "\r\n", std::string(70000, '\x82') + "\r\n"},
        {"HandEdited", "2026/12/12 09:00:00 実行 番号=\r\n",
         "2026/12/12 09:00:00 保存 番号=zz\r\n"},
        {"TornLastLine", "", "2026/12/12 09:06:00 実行 技術=内税 店舗=12 番号=2026"},
        {"OlderVersion",
         "2026/12/11 10:00:00 実行 技術=内税 店販=変更なし 丸め=変更なし 店舗=12 コンピューター=PC"
         " ユーザー=u MTGIJU=2件(バックアップ作成) 完了\r\n",
         ""},
    };
    RunRecord r = record(L"実行 技術=内税");
    r.outcome = Outcome::Completed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Remove_Tree(kFolder);
        ScopedDir folder(kFolder);
        Write_Bytes(kLog, c.before);
        append_change(r);
        Write_Bytes(kLog, Read_Bytes(kLog) + c.after);
        const auto changes = Read_Record(kFolder);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].number, r.number);
        EXPECT_EQ(changes[0].outcome, Outcome::Completed);
        EXPECT_EQ(changes[0].tables.size(), 2u);
        // The next line never joins a line cut short.
        RunRecord next = record(L"実行");
        next.number = L"20261212093000-44";
        Append_Line(kFolder, Start_Line(next));
        ASSERT_EQ(Read_Record(kFolder).size(), 2u);
        EXPECT_EQ(Read_Record(kFolder)[1].number, next.number);
    }
}

// A log that cannot be written fails a line that a change needs; an end line
// is given up silently, to be settled at the next start.
TEST_F(RunRecordTest, UnwritableLog) {
    ScopedDir folder(kFolder);
    ScopedDir in_the_way(kLog);
    EXPECT_THROW(Append_Line(kFolder, Start_Line(record(L"実行"))), AppError);
    Append_End(kFolder, record(L"実行"));
    EXPECT_TRUE(Read_Record(kFolder).empty());
}

} // namespace
