// Choosing the backup folder: catalogue rows in the sandbox, TMP folders
// created and removed in the test prefix's C:.
#include "backup/backup_dir.h"
#include "support/recording_connection.h"
#include "support/sandbox.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

const wchar_t kServer[] = L"SV01";

const wchar_t kSysDatabases[] = L"select * FROM master.dbo.sysdatabases  where name = 'mskyak' ";
const wchar_t kDatabaseFiles[] = L"select * FROM mskyak.sys.database_files";

const wchar_t kSql2005[] = L"Microsoft SQL Server 2005 - 9.00.5000.00 (Intel X86)";
const wchar_t kSql2000[] = L"Microsoft SQL Server  2000 - 8.00.2039 (Intel X86)";
const wchar_t kSql2016[] = L"Microsoft SQL Server 2016 (SP2) - 13.0.5026.0 (X64)";

struct BackupDirCase {
    const char* name;
    const wchar_t* version;                   // nullptr: server_info has no row
    std::vector<std::wstring> sysdatabases;   // (name, filename) rows as SQL
    std::vector<std::wstring> database_files; // physical_name values as SQL
    std::vector<std::wstring> tmp_folders;    // created before the call
    const wchar_t* catalogue;                 // the statement expected second
    const wchar_t* expected;
};

std::ostream& operator<<(std::ostream& os, const BackupDirCase& c) {
    return os << c.name;
}

const BackupDirCase kCases[] = {
    {"DriveOfThePathPlaysNoPart",
     kSql2005,
     {L"('mskyak', 'D:\\ZELKH\\DATA\\mskyak.mdf')"},
     {},
     {L"C:\\ZELK\\TMP", L"C:\\ZELKH\\TMP"},
     kSysDatabases,
     L"C:\\ZELKH\\TMP"},
    {"OnlyTheNamedDatabaseCounts",
     kSql2005,
     {L"('master', 'D:\\TAVNH\\DATA\\master.mdf')", L"('mskyak', 'D:\\MORV\\DATA\\mskyak.mdf')"},
     {},
     {L"C:\\TAVNH\\TMP", L"C:\\MORV\\TMP"},
     kSysDatabases,
     L"C:\\MORV\\TMP"},
    {"MissingFolderGoesOnToTheShorterMarker",
     kSql2000,
     {L"('mskyak', 'C:\\ZELKH\\DATA\\mskyak.mdf')"},
     {},
     {L"C:\\MORVH\\TMP", L"C:\\ZELK\\TMP"},
     kSysDatabases,
     L"C:\\ZELK\\TMP"},
    {"LowerCasePathFallsBackInOrder",
     kSql2016,
     {},
     {L"'c:\\zelk\\data\\mskyak.mdf'"},
     {L"C:\\ZELK\\TMP", L"C:\\TAVNH\\TMP"},
     kDatabaseFiles,
     L"C:\\TAVNH\\TMP"},
    {"TableOrderDecidesBetweenTwoLines",
     kSql2016,
     {},
     {L"'D:\\MORV\\ZELK\\mskyak.mdf'"},
     {L"C:\\MORV\\TMP", L"C:\\ZELK\\TMP"},
     kDatabaseFiles,
     L"C:\\ZELK\\TMP"},
    {"NewerServerReadsTheFirstDataFileOnly",
     kSql2016,
     {L"('mskyak', 'D:\\ZELK\\DATA\\mskyak.mdf')"},
     {L"'  E:\\MORV\\mskyak.mdf  '", L"'E:\\TAVN\\mskyak_log.ldf'"},
     {L"C:\\ZELK\\TMP", L"C:\\MORV\\TMP", L"C:\\TAVN\\TMP"},
     kDatabaseFiles,
     L"C:\\MORV\\TMP"},
    {"NoVersionRowReadsDatabaseFiles",
     nullptr,
     {},
     {L"'E:\\TAVN\\mskyak.mdf'"},
     {L"C:\\MORV\\TMP", L"C:\\TAVN\\TMP"},
     kDatabaseFiles,
     L"C:\\TAVN\\TMP"},
    {"NoCatalogueRowFallsBack",
     kSql2005,
     {},
     {L"'E:\\TAVN\\mskyak.mdf'"},
     {L"C:\\TAVN\\TMP", L"C:\\MORV\\TMP"},
     kSysDatabases,
     L"C:\\MORV\\TMP"},
    {"NullFileNameFallsBack",
     kSql2005,
     {L"('mskyak', NULL)"},
     {},
     {L"C:\\TAVN\\TMP"},
     kSysDatabases,
     L"C:\\TAVN\\TMP"},
    {"NoFolderGivesEmptyText",
     kSql2005,
     {L"('mskyak', 'D:\\ZELKH\\DATA\\mskyak.mdf')"},
     {},
     {},
     kSysDatabases,
     L""},
};

class BackupDirTest : public testing::TestWithParam<BackupDirCase> {
  protected:
    void SetUp() override {
        Remove_Installations();
        const BackupDirCase& c = GetParam();
        sb_.add_master(kServer);
        sb_.run(kServer, L"master",
                L"DELETE FROM server_info;"
                L"CREATE TABLE sysdatabases(name TEXT, dbid INTEGER, filename TEXT)");
        if (c.version)
            sb_.run(kServer, L"master",
                    L"INSERT INTO server_info VALUES ('" + std::wstring(c.version) + L"')");
        for (const auto& row : c.sysdatabases)
            sb_.run(kServer, L"master", L"INSERT INTO sysdatabases (name, filename) VALUES " + row);
        sb_.run(kServer, L"mskyak",
                L"CREATE TABLE database_files(file_id INTEGER, physical_name TEXT)");
        for (const auto& path : c.database_files)
            sb_.run(kServer, L"mskyak",
                    L"INSERT INTO database_files (physical_name) VALUES (" + path + L")");
        for (const auto& folder : c.tmp_folders)
            ASSERT_TRUE(make_tmp_folder(folder));
        cn_.Set_ConnectionString(sb_.main_connection());
        cn_.Open();
    }
    void TearDown() override { Remove_Installations(); }
    static bool make_tmp_folder(const std::wstring& tmp) {
        CreateDirectoryW(tmp.substr(0, tmp.rfind(L'\\')).c_str(), nullptr);
        return CreateDirectoryW(tmp.c_str(), nullptr);
    }
    SandboxDir sb_;
    RecordingConnection cn_;
};

TEST_P(BackupDirTest, PicksTheFolder) {
    const BackupDirCase& c = GetParam();
    EXPECT_EQ(Utf8(Get_BackupDir(cn_)), Utf8(c.expected));
    EXPECT_EQ(cn_.sent, (std::vector<std::wstring>{L"select @@version", c.catalogue}));
}

INSTANTIATE_TEST_SUITE_P(BackupDir, BackupDirTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
