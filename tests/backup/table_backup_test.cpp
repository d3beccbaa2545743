// Table backups: files written through the sandbox into a folder of the test
// prefix's C:, compared byte by byte, and the failures that must leave no
// file behind.
#include "backup/table_backup.h"
#include "basics/error.h"
#include "support/recording_connection.h"
#include "support/sandbox.h"
#include "win32/system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <vector>

namespace {

const wchar_t kServer[] = L"SV01";
const wchar_t kFolder[] = L"C:\\zenowa-backup-test\\TMP";
// Shift-JIS of the Japanese texts below, spelled out so that the test does
// not lean on the conversion it checks.
#define SJIS_CUT "\x83\x4A\x83\x62\x83\x67"          // カット
#define SJIS_PERM "\x83\x70\x81\x5B\x83\x7D"         // パーマ
#define SJIS_SHAMPOO "\xBC\xAC\xDD\xCC\xDF\xB0"      // ｼｬﾝﾌﾟｰ (half-width)
#define SJIS_SHOP "\x95\x5C\x8E\x51\x93\xB9\x93\x58" // 表参道店

std::string repeated(const std::string& piece, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

using BackupRoutine = BackupResult (*)(Connection& cn, const std::wstring& folder,
                                       const BackupProgress& progress);

struct TableCase {
    const char* name;
    BackupRoutine backup;
    const wchar_t* file_name;
    const wchar_t* statement;
    const wchar_t* table_sql; // creates and fills the table in mstori
    const char* expected;     // the file's bytes
};

std::ostream& operator<<(std::ostream& os, const TableCase& c) {
    return os << c.name;
}

const TableCase kTables[] = {
    {"Giju", Backup_Giju, L"MTGIJU10%.CSV",
     L"SELECT * From MSTORI.dbo.MTGIJU  ORDER BY GlobalID, MiseID, GijutuID, ShumokuID",
     L"CREATE TABLE MTGIJU(GlobalID INTEGER, MiseID INTEGER, GijutuID INTEGER, "
     L"ShumokuID INTEGER, GijutuName TEXT, Price REAL, SaisyuKosinDate DATETIME);"
     L"INSERT INTO MTGIJU VALUES (1, 13, 1, 1, 'パーマ', 8800, '2019/09/30');"
     L"INSERT INTO MTGIJU VALUES (1, 12, 2, 1, '', 1234.5, NULL);"
     L"INSERT INTO MTGIJU VALUES (1, 12, 1, 1, 'カット', 4400, '2019/10/01')",
     "GlobalID\tMiseID\tGijutuID\tShumokuID\tGijutuName\tPrice\tSaisyuKosinDate\r\n"
     "1\t12\t1\t1\t" SJIS_CUT "\t4400\t2019/10/01\r\n"
     "1\t12\t2\t1\t\t1234.5\t#NULL#\r\n"
     "1\t13\t1\t1\t" SJIS_PERM "\t8800\t2019/09/30\r\n"},
    {"Tenp", Backup_Tenp, L"MTTENP10%.CSV",
     L"SELECT * From MSTORI.dbo.MTTENP  ORDER BY GlobalID, MiseID, TenpanFlg, TenpanID",
     L"CREATE TABLE MTTENP(GlobalID INTEGER, MiseID INTEGER, TenpanFlg INTEGER, "
     L"TenpanID INTEGER, TenpanName TEXT, TaxFlg INTEGER);"
     L"INSERT INTO MTTENP VALUES (1, 12, 1, 7, NULL, 1);"
     L"INSERT INTO MTTENP VALUES (1, 12, 0, 9, 'ｼｬﾝﾌﾟｰ', 0)",
     "GlobalID\tMiseID\tTenpanFlg\tTenpanID\tTenpanName\tTaxFlg\r\n"
     "1\t12\t0\t9\t" SJIS_SHAMPOO "\t0\r\n"
     "1\t12\t1\t7\t#NULL#\t1\r\n"},
    // Values are written unquoted: a TAB or line break inside one splits the line.
    {"Mise", Backup_Mise, L"MTMISE10%.CSV", L"SELECT * From MSTORI.dbo.MTMISE",
     L"CREATE TABLE MTMISE(MiseID INTEGER, MiseName TEXT, Memo TEXT);"
     L"INSERT INTO MTMISE VALUES (13, '表参道店', 'a' || char(9) || 'b' || char(13, 10) || 'c');"
     L"INSERT INTO MTMISE VALUES (12, NULL, '')",
     "MiseID\tMiseName\tMemo\r\n"
     "13\t" SJIS_SHOP "\ta\tb\r\nc\r\n"
     "12\t#NULL#\t\r\n"},
};

class TableBackupTest : public testing::Test {
  protected:
    void SetUp() override {
        Remove_Tree(L"C:\\zenowa-backup-test");
        std::filesystem::create_directories(kFolder);
        sb_.add_main_server(kServer);
    }
    void TearDown() override { Remove_Tree(L"C:\\zenowa-backup-test"); }

    void open_main_connection() {
        cn_ = std::make_unique<RecordingConnection>();
        recorder_ = cn_.get();
        cn_->Set_ConnectionString(sb_.main_connection());
        cn_->Open();
    }
    bool backup(BackupRoutine routine) { return routine(*cn_, kFolder, {}).written; }
    void stori(const std::wstring& sql) { sb_.run(kServer, L"mstori", sql); }
    static std::wstring in_folder(const std::wstring& name) {
        return std::wstring(kFolder) + L"\\" + name;
    }
    // The names of everything in the backup folder.
    static std::set<std::wstring> folder_names() {
        std::set<std::wstring> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(kFolder, ec))
            names.insert(entry.path().filename().wstring());
        return names;
    }

    // Requests of the server's first connection, from its --stats file
    // ("connection 1 requests R rows_sent S", once the server has ended it).
    static long requests_of_first_connection(const std::wstring& stats) {
        std::string line;
        for (int i = 0; i < 250 && line.find('\n') == std::string::npos; ++i, Sleep(20))
            line = Read_Bytes(stats);
        EXPECT_EQ(line.rfind("connection 1 requests ", 0), 0u) << line;
        const long requests = line.size() > 22 ? std::stol(line.substr(22)) : -1;
        std::cout << line;
        return requests;
    }

    SandboxDir sb_;
    std::unique_ptr<RecordingConnection> cn_;
    RecordingConnection* recorder_ = nullptr;
    MessageRecorder messages_;
};

// ---- each table's file ------------------------------------------------------

class TableFileTest : public TableBackupTest, public testing::WithParamInterface<TableCase> {
  protected:
    void SetUp() override {
        TableBackupTest::SetUp();
        stori(GetParam().table_sql);
    }
};

TEST_P(TableFileTest, WritesEveryRowInTheAnsiCodePage) {
    const TableCase& c = GetParam();
    open_main_connection();
    EXPECT_TRUE(backup(c.backup));
    EXPECT_EQ(recorder_->sent, std::vector<std::wstring>{c.statement});
    EXPECT_EQ(Read_Bytes(in_folder(c.file_name)), c.expected);
    EXPECT_EQ(folder_names(), std::set<std::wstring>{c.file_name});
    EXPECT_TRUE(messages_.shown().empty()) << messages_.shown()[0];
}

TEST_P(TableFileTest, EmptyTableGivesTheHeaderOnly) {
    const TableCase& c = GetParam();
    stori(L"DELETE FROM " + std::wstring(c.file_name).substr(0, 6));
    open_main_connection();
    backup(c.backup);
    const std::string expected = c.expected;
    EXPECT_EQ(Read_Bytes(in_folder(c.file_name)), expected.substr(0, expected.find("\r\n") + 2));
}

// The first backup is never rewritten, whatever it holds: the table goes to
// its next generation, written the same way.
TEST_P(TableFileTest, ExistingFirstBackupStaysAndTheTableGoesToItsNextGeneration) {
    const TableCase& c = GetParam();
    const std::wstring stem = std::wstring(c.file_name).substr(0, 9);
    std::set<std::wstring> names = {c.file_name};
    int generation = 0;
    for (const std::string old : {"", "1\t12\t"}) {
        Write_Bytes(in_folder(c.file_name), old);
        open_main_connection();
        const BackupResult result = c.backup(*cn_, kFolder, {});
        EXPECT_TRUE(result.written);
        EXPECT_FALSE(result.first);
        const std::wstring next = stem + L"_" + std::to_wstring(++generation) + L".CSV";
        EXPECT_EQ(result.file, next);
        EXPECT_EQ(Read_Bytes(in_folder(c.file_name)), old);
        EXPECT_EQ(Read_Bytes(in_folder(next)), c.expected);
        EXPECT_EQ(recorder_->sent, std::vector<std::wstring>{c.statement});
        names.insert(next);
        EXPECT_EQ(folder_names(), names);
    }
    EXPECT_TRUE(messages_.shown().empty());
}

TEST_P(TableFileTest, RefusedStatementGoesToTheCaller) {
    const TableCase& c = GetParam();
    stori(L"DROP TABLE " + std::wstring(c.file_name).substr(0, 6));
    open_main_connection();
    EXPECT_THROW(backup(c.backup), AppError);
    EXPECT_TRUE(messages_.shown().empty());
    EXPECT_TRUE(folder_names().empty());
}

INSTANTIATE_TEST_SUITE_P(Tables, TableFileTest, testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a folder that cannot take the file ---------------------------------------

struct UnwritableCase {
    const char* name;
    std::function<void()> spoil_folder; // after the run has checked the folder
};

std::ostream& operator<<(std::ostream& os, const UnwritableCase& c) {
    return os << c.name;
}

const UnwritableCase kUnwritable[] = {
    // Tests run as root, where permissions stop no write; a file in the
    // folder's place does.
    {"FolderReplacedByAFile",
     [] {
         Remove_Tree(kFolder);
         Write_Bytes(kFolder, "not a folder");
     }},
    {"FolderVanished", [] { Remove_Tree(kFolder); }},
};

class UnwritableFolderTest : public TableBackupTest,
                             public testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableFolderTest, EachTableShowsItsMessageOnceAndTheRunGoesOn) {
    for (const TableCase& c : kTables)
        stori(c.table_sql);
    open_main_connection();
    GetParam().spoil_folder();
    EXPECT_FALSE(backup(Backup_Giju));
    EXPECT_FALSE(backup(Backup_Tenp));
    EXPECT_FALSE(Backup_Mise(*cn_, kFolder).read_error) << "every row was read";
    const unsigned kFlags = MB_OK | MB_ICONERROR;
    ASSERT_EQ(messages_.shown().size(), 3u);
    EXPECT_EQ(messages_.shown()[0].text, L"MTGIJU10%.CSVの作成に失敗しました");
    EXPECT_EQ(messages_.shown()[1].text, L"MTTENP10%.CSVの作成に失敗しました");
    EXPECT_EQ(messages_.shown()[2].text, L"MTMISE10%.CSVの作成に失敗しました");
    for (const auto& m : messages_.shown()) {
        EXPECT_EQ(m.title, L"ゼノワ");
        EXPECT_EQ(m.flags, kFlags);
    }
    for (const TableCase& c : kTables)
        EXPECT_FALSE(File_Exists(in_folder(c.file_name)));
}

INSTANTIATE_TEST_SUITE_P(Folders, UnwritableFolderTest, testing::ValuesIn(kUnwritable),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- failures while writing -------------------------------------------------

// abs() of the smallest integer is a run-time error in SQLite, so the row
// with MiseID 13 fails while it is fetched, after the first row was written.
const wchar_t kFailingMise[] =
    L"CREATE TABLE MTMISE_ROWS(MiseID INTEGER, MiseName TEXT);"
    L"INSERT INTO MTMISE_ROWS VALUES (12, 'a');"
    L"INSERT INTO MTMISE_ROWS VALUES (13, 'b');"
    L"CREATE VIEW MTMISE AS SELECT MiseID, CASE WHEN MiseID = 13 "
    L"THEN abs(-9223372036854775808) ELSE MiseName END AS MiseName FROM MTMISE_ROWS";

// The kinds of column a host table has, nulls in each: the same bytes on the
// sandbox and through a SQL Server's types (varchar in code page 932,
// nvarchar, money, decimal, datetime, float, bit, small integers).
TEST_F(TableBackupTest, EveryKindOfColumnIsWrittenAlike) {
    stori(L"CREATE TABLE MTGIJU(GlobalID INTEGER, MiseID SMALLINT, GijutuID INTEGER, "
          L"ShumokuID TINYINT, GijutuName VARCHAR(40), Price MONEY, Rate DECIMAL(9,2), "
          L"Kana NVARCHAR(20), KosinDate DATETIME, Point REAL, HyojiFlg BIT);"
          L"INSERT INTO MTGIJU VALUES (1, 12, 1, 1, 'カット～－①', 4400, 12.5, 'ｶｯﾄ', "
          L"'2019/10/01 09:05:30', 0.25, 1);"
          L"INSERT INTO MTGIJU VALUES (1, 12, 2, 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
          L"INSERT INTO MTGIJU VALUES (1, 12, 3, 2, '', 1234.5, -0.75, '', '2019-10-02', 1e-05, "
          L"0)");
    open_main_connection();
    backup(Backup_Giju);
    EXPECT_EQ(Read_Bytes(in_folder(L"MTGIJU10%.CSV")),
              "GlobalID\tMiseID\tGijutuID\tShumokuID\tGijutuName\tPrice\tRate\tKana\tKosinDate"
              "\tPoint\tHyojiFlg\r\n"
              "1\t12\t1\t1\t" SJIS_CUT "\x81\x60\x81\x7C\x87\x40\t4400\t12.5\t\xB6\xAF\xC4\t"
              "2019/10/01 9:05:30\t0.25\t1\r\n"
              "1\t12\t2\t1\t#NULL#\t#NULL#\t#NULL#\t#NULL#\t#NULL#\t#NULL#\t#NULL#\r\n"
              "1\t12\t3\t2\t\t1234.5\t-0.75\t\t2019/10/02\t1e-05\t0\r\n");
}

// A SQL Server fills a static cursor when it opens: there the failing row
// fails the open, which the backup does not take for a failed file but
// passes on as the run's error.
TEST_F(TableBackupTest, RowThatFailsWhileReadingLeavesNoFile) {
    stori(kFailingMise);
    open_main_connection();
    if (SandboxDir::tds()) {
        EXPECT_THROW(backup(Backup_Mise), AppError);
        EXPECT_TRUE(messages_.shown().empty());
    } else {
        const BackupResult result = Backup_Mise(*cn_, kFolder);
        EXPECT_FALSE(result.written);
        ASSERT_TRUE(result.read_error) << "the reading's error is kept for the run";
        EXPECT_NE(result.read_error->description().find(L"integer overflow"), std::wstring::npos)
            << Utf8(result.read_error->description());
        ASSERT_EQ(messages_.shown().size(), 1u);
        EXPECT_EQ(messages_.shown()[0].text, L"MTMISE10%.CSVの作成に失敗しました");
    }
    EXPECT_TRUE(folder_names().empty());
}

TEST_F(TableBackupTest, WriterNeverReplacesAFileThatAppearedMeanwhile) {
    stori(kTables[2].table_sql);
    open_main_connection();
    Recordset rs;
    rs.Open(L"SELECT * From MSTORI.dbo.MTMISE", *cn_, CursorType::Static);
    Write_Bytes(in_folder(L"MTMISE10%.CSV"), "earlier");
    EXPECT_FALSE(Write_CSV(rs, in_folder(L"MTMISE10%.CSV")));
    EXPECT_TRUE(rs.Is_Open());
    EXPECT_EQ(Read_Bytes(in_folder(L"MTMISE10%.CSV")), "earlier");
    EXPECT_EQ(folder_names(), std::set<std::wstring>{L"MTMISE10%.CSV"});
}

TEST_F(TableBackupTest, SingleColumnHasNoTab) {
    stori(L"CREATE TABLE MTMISE(MiseID INTEGER); INSERT INTO MTMISE VALUES (12)");
    open_main_connection();
    backup(Backup_Mise);
    EXPECT_EQ(Read_Bytes(in_folder(L"MTMISE10%.CSV")), "MiseID\r\n12\r\n");
}

// Characters that Shift-JIS lacks are written as their code points, never as
// "?" or a look-alike ("À" would become "A"); a "?" of the table stays "?".
// Seen again in a later row, each is written as it was the first time.
TEST_F(TableBackupTest, CharactersOutsideTheCodePageAreWrittenAsCodePoints) {
    // nvarchar: a varchar of the Japanese collation cannot hold them at all.
    stori(L"CREATE TABLE MTMISE(MiseID INTEGER, MiseName NVARCHAR(40));"
          // an emoji; a Korean syllable, a Latin letter with accent and "?"
          L"INSERT INTO MTMISE VALUES (12, 'カット' || char(128512));"
          L"INSERT INTO MTMISE VALUES (13, char(54620, 192) || '?');"
          L"INSERT INTO MTMISE VALUES (14, char(54620) || 'カット' || char(128512, 192))");
    open_main_connection();
    EXPECT_TRUE(backup(Backup_Mise));
    EXPECT_EQ(Read_Bytes(in_folder(L"MTMISE10%.CSV")),
              "MiseID\tMiseName\r\n12\t" SJIS_CUT "&#x1F600;\r\n13\t&#xD55C;&#xC0;?\r\n"
              "14\t&#xD55C;" SJIS_CUT "&#x1F600;&#xC0;\r\n");
}

// SQL Server keeps a NUL inside varchar and nvarchar values: the value is
// written whole, NUL included, not cut off there.
TEST_F(TableBackupTest, TextWithANulIsWrittenWhole) {
    if (!SandboxDir::tds())
        GTEST_SKIP() << "the SQLite driver itself ends a text at its first NUL";
    stori(L"CREATE TABLE MTMISE(MiseID INTEGER, MiseName VARCHAR(20), Kana NVARCHAR(20));"
          L"INSERT INTO MTMISE VALUES (12, 'a' || char(0) || 'b', 'ｶ' || char(0) || 'ﾄ')");
    open_main_connection();
    EXPECT_TRUE(backup(Backup_Mise));
    const char expected[] = "MiseID\tMiseName\tKana\r\n12\ta\0b\t\xB6\0\xC4\r\n";
    EXPECT_EQ(Read_Bytes(in_folder(L"MTMISE10%.CSV")), std::string(expected, sizeof expected - 1));
}

// A table of the host's size read over a network: 100,000 menus backed up in
// blocks of rows, not one round trip per row, counted by the server; also
// when its texts are declared nvarchar(4000) or varchar(max), as long as
// their values are short.
TEST_F(TableBackupTest, LargeTableIsReadInBlocks) {
    if (!SandboxDir::tds())
        GTEST_SKIP() << "requests counted by the TDS test server";
    stori(L"CREATE TABLE MTGIJU(GlobalID INTEGER, MiseID SMALLINT, GijutuID INTEGER, "
          L"ShumokuID SMALLINT, GijutuName NVARCHAR(4000), GijutuKana NVARCHAR(4000), "
          L"Ryakusyo VARCHAR(20), Price MONEY, TaxFlg TINYINT, Biko VARCHAR(-1), "
          L"Tanto NVARCHAR(4000), SaisyuKosinDate DATETIME, SaisyuKosinFlg TINYINT);"
          L"INSERT INTO MTGIJU WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
          L"WHERE i < 100000) SELECT 1, i % 40 + 1, i, i % 7, 'カットスタイリング' || i, "
          L"'ｶｯﾄｽﾀｲﾘﾝｸﾞ', 'カット', (i % 90 + 10) * 100, i % 3, CASE WHEN i % 3 = 0 THEN NULL "
          L"ELSE '初回限定・指名料込み（税込）' END, '山田', '2019/10/01', 1 FROM n");
    const std::wstring stats = sb_.path() + L"/" + kServer + L".stats";
    sb_.restart_server(kServer, {}, stats);
    open_main_connection();
    ASSERT_TRUE(backup(Backup_Giju));
    cn_->Close();

    const std::string file = Read_Bytes(in_folder(L"MTGIJU10%.CSV"));
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 100001);
    EXPECT_LE(requests_of_first_connection(stats), 50);
}

// A memo column without a bounded size (varchar(max), which a TDS 7.1 client
// gets as text) is read in blocks too: a value longer than its buffer, in the
// first block, in the middle or in the last row, is written whole, and costs
// one request more for its row.
TEST_F(TableBackupTest, TableWithAnUnboundedColumnIsReadInBlocks) {
    constexpr int kRows = 9000;
    // Row -> Biko; every other row holds a short memo, empty or null. The
    // lengths lie around the 128 characters that such a column is bound
    // with, and far beyond it.
    struct Memo {
        int row;
        std::wstring sql;  // SQLite expression
        std::string bytes; // as written
        bool long_value;   // longer than its buffer
    };
    std::vector<Memo> memos = {
        {1, L"replace(hex(zeroblob(100000)), '00', 'あ')", repeated("\x82\xA0", 100000), true},
        {2, L"replace(hex(zeroblob(129)), '00', 'b')", std::string(129, 'b'), true},
        {3, L"replace(hex(zeroblob(128)), '00', 'c')", std::string(128, 'c'), false},
        {4, L"replace(hex(zeroblob(127)), '00', 'd')", std::string(127, 'd'), false},
        {5, L"'メモ' || replace(hex(zeroblob(126)), '00', 'h')",
         "\x83\x81\x83\x82" + std::string(126, 'h'), false},
        {6, L"'メモ' || replace(hex(zeroblob(127)), '00', 'i')",
         "\x83\x81\x83\x82" + std::string(127, 'i'), true},
        {4500, L"'メモ' || replace(hex(zeroblob(300)), '00', 'e')",
         "\x83\x81\x83\x82" + std::string(300, 'e'), true},
        {kRows, L"replace(hex(zeroblob(100000)), '00', 'f')", std::string(100000, 'f'), true},
    };
    // SQL Server keeps a NUL inside a text, which the SQLite driver ends at.
    if (SandboxDir::tds())
        memos.push_back({6000, L"'a' || char(0) || replace(hex(zeroblob(300)), '00', 'g')",
                         std::string("a\0", 2) + std::string(300, 'g'), true});
    // Kana, declared nvarchar(4000) and bound as short, holds the memos of
    // rows 2 to 6 too.
    std::wstring cases, kana_cases;
    for (const Memo& m : memos) {
        cases += L" WHEN " + std::to_wstring(m.row) + L" THEN " + m.sql;
        if (m.row >= 2 && m.row <= 6)
            kana_cases += L" WHEN " + std::to_wstring(m.row) + L" THEN " + m.sql;
    }
    stori(L"CREATE TABLE MTGIJU(GlobalID INTEGER, MiseID SMALLINT, GijutuID INTEGER, "
          L"ShumokuID SMALLINT, Biko VARCHAR(-1), Kana NVARCHAR(4000), TaxFlg TINYINT);"
          L"INSERT INTO MTGIJU WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
          L"WHERE i < " +
          std::to_wstring(kRows) + L") SELECT 1, 12, i, 1, CASE i" + cases +
          L" WHEN 10 THEN '' WHEN 11 THEN NULL ELSE 'メモ' || i END, CASE i" + kana_cases +
          L" ELSE 'ｶﾅ' END, i % 3 FROM n");
    std::string expected = "GlobalID\tMiseID\tGijutuID\tShumokuID\tBiko\tKana\tTaxFlg\r\n";
    for (int i = 1; i <= kRows; ++i) {
        const auto memo =
            std::find_if(memos.begin(), memos.end(), [&](const Memo& m) { return m.row == i; });
        const std::string biko = memo != memos.end() ? memo->bytes
                                 : i == 10           ? ""
                                 : i == 11           ? "#NULL#"
                                                     : "\x83\x81\x83\x82" + std::to_string(i);
        const std::string kana = i >= 2 && i <= 6 ? biko : "\xB6\xC5";
        expected += "1\t12\t" + std::to_string(i) + "\t1\t" + biko + "\t" + kana + "\t" +
                    std::to_string(i % 3) + "\r\n";
    }
    const std::wstring stats = sb_.path() + L"/" + kServer + L".stats";
    if (SandboxDir::tds())
        sb_.restart_server(kServer, {}, stats);
    open_main_connection();
    ASSERT_TRUE(backup(Backup_Giju));
    cn_->Close();
    const std::string file = Read_Bytes(in_folder(L"MTGIJU10%.CSV"));
    ASSERT_EQ(file.size(), expected.size());
    EXPECT_TRUE(file == expected) << "the file differs from the table";
    if (!SandboxDir::tds())
        return;
    // A few requests of the connection's own, the first row, three blocks
    // and the fetch that finds the end; then one per long row.
    const auto long_rows =
        std::count_if(memos.begin(), memos.end(), [](const Memo& m) { return m.long_value; });
    EXPECT_LE(requests_of_first_connection(stats), 10 + long_rows);
}

} // namespace
