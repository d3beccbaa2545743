// Failures that a shop PC's file system gives and Wine's does not, injected
// where the tool calls kernel32: a file held for a moment by a virus scanner
// or the search indexer (waited out, the backup written and the wait noted
// in ZENOWA.LOG), held for good (the backup failed, nothing deleted), and a
// folder that cannot be flushed (the file kept in place).
#include "jobs/tax_run.h"
#include "support/import_patch.h"
#include "support/run_shop.h"
#include "win32/system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

namespace {

constexpr int kForever = 1000;

// Which calls fail, how, and how many times before they go through.
struct Fault {
    const wchar_t* target; // last part of the path the call works on
    DWORD error;
    int times;
};
Fault* fault = nullptr;

decltype(&CreateFileW) real_create = nullptr;
decltype(&WriteFile) real_write = nullptr;
decltype(&FlushFileBuffers) real_flush = nullptr;
decltype(&MoveFileExW) real_move = nullptr;

std::wstring last_part(const std::wstring& path) {
    return path.substr(path.find_last_of(L"\\/") + 1);
}

std::wstring path_of(HANDLE file) {
    wchar_t path[MAX_PATH] = {};
    GetFinalPathNameByHandleW(file, path, MAX_PATH, FILE_NAME_NORMALIZED);
    return path;
}

// True (with the error set) when the call on path is to fail now.
bool fails(const std::wstring& path) {
    if (!fault || last_part(path) != fault->target || fault->times == 0)
        return false;
    --fault->times;
    SetLastError(fault->error);
    return true;
}

HANDLE WINAPI faulty_create(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                            DWORD disposition, DWORD flags, HANDLE model) {
    // Files opened for writing only: a read waits out the same failures, but
    // has no change to note them for.
    const bool writing = access & (GENERIC_WRITE | FILE_APPEND_DATA);
    return writing && fails(path) ? INVALID_HANDLE_VALUE
                                  : real_create(path, access, share, sa, disposition, flags, model);
}

BOOL WINAPI faulty_write(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED at) {
    if (written)
        *written = 0;
    return fails(path_of(file)) ? FALSE : real_write(file, data, size, written, at);
}

BOOL WINAPI faulty_flush(HANDLE file) {
    return fails(path_of(file)) ? FALSE : real_flush(file);
}

BOOL WINAPI faulty_move(LPCWSTR from, LPCWSTR to, DWORD flags) {
    return fails(from) ? FALSE : real_move(from, to, flags);
}

struct FaultCase {
    const char* name;
    const char* function;
    Fault fault;
    bool written;        // the menus' backup counts as written
    bool kept;           // its file stands under its final name
    const wchar_t* note; // the end of its note line in ZENOWA.LOG
};

std::ostream& operator<<(std::ostream& os, const FaultCase& c) {
    return os << c.name;
}

constexpr const wchar_t* kGeneration = L"MTGIJU10%_1.CSV";

const FaultCase kCases[] = {
    {"CreateSharedThreeTimes",
     "CreateFileW",
     {L"MTGIJU10%_1.CSV.tmp", ERROR_SHARING_VIOLATION, 3},
     true,
     true,
     L"ファイル=MTGIJU10%_1.CSV 再試行=3"},
    {"WriteLockedTwice",
     "WriteFile",
     {L"MTGIJU10%_1.CSV.tmp", ERROR_LOCK_VIOLATION, 2},
     true,
     true,
     L"ファイル=MTGIJU10%_1.CSV 再試行=2"},
    {"FlushDeniedOnce",
     "FlushFileBuffers",
     {L"MTGIJU10%_1.CSV.tmp", ERROR_ACCESS_DENIED, 1},
     true,
     true,
     L"ファイル=MTGIJU10%_1.CSV 再試行=1"},
    {"RenameDeniedFourTimes",
     "MoveFileExW",
     {L"MTGIJU10%_1.CSV.tmp", ERROR_ACCESS_DENIED, 4},
     true,
     true,
     L"ファイル=MTGIJU10%_1.CSV 再試行=4"},
    {"RecordSharedTwice",
     "CreateFileW",
     {L"ZENOWA.LOG", ERROR_SHARING_VIOLATION, 2},
     true,
     true,
     L"ファイル=ZENOWA.LOG 再試行=2"},
    // Ten retries, then the backup fails as before: the run goes on.
    {"RenameSharedForGood",
     "MoveFileExW",
     {L"MTGIJU10%_1.CSV.tmp", ERROR_SHARING_VIOLATION, kForever},
     false,
     false,
     L"ファイル=MTGIJU10%_1.CSV 再試行=10 エラー=32"},
    // A redirector without a folder flush: the flushed file counts.
    {"FolderFlushUnsupported",
     "FlushFileBuffers",
     {L"TMP", ERROR_INVALID_FUNCTION, kForever},
     true,
     true,
     L"ファイル=MTGIJU10%_1.CSV フォルダのフラッシュ=未対応(1)"},
    // Any other failure of the folder's flush fails the backup, but the
    // whole file it renamed stays.
    {"FolderFlushFails",
     "FlushFileBuffers",
     {L"TMP", ERROR_IO_DEVICE, kForever},
     false,
     true,
     L"ファイル=MTGIJU10%_1.CSV フォルダのフラッシュ=失敗(1117)"},
};

class DiskFaultTest : public RunShopTest, public testing::WithParamInterface<FaultCase> {
  protected:
    void SetUp() override {
        RunShopTest::SetUp();
        // An earlier run's first backup, which nothing may touch, and its
        // record, so that the record's folder is not flushed again.
        Write_Bytes(ShopInstall::Backup_File(L"MTGIJU10%.CSV"), "first");
        Write_Bytes(ShopInstall::Backup_File(L"ZENOWA.LOG"), "");
    }

    MessageRecorder messages;
};

TEST_P(DiskFaultTest, RunShowsAndRecordsWhatTheDiskDid) {
    const FaultCase& c = GetParam();
    Fault injected = c.fault;
    RunRecord record;
    {
        ImportPatch create("CreateFileW", reinterpret_cast<void*>(&faulty_create), "kernel32.dll");
        ImportPatch write("WriteFile", reinterpret_cast<void*>(&faulty_write), "kernel32.dll");
        ImportPatch flush("FlushFileBuffers", reinterpret_cast<void*>(&faulty_flush),
                          "kernel32.dll");
        ImportPatch move("MoveFileExW", reinterpret_cast<void*>(&faulty_move), "kernel32.dll");
        real_create = reinterpret_cast<decltype(real_create)>(create.original());
        real_write = reinterpret_cast<decltype(real_write)>(write.original());
        real_flush = reinterpret_cast<decltype(real_flush)>(flush.original());
        real_move = reinterpret_cast<decltype(real_move)>(move.original());
        fault = &injected;
        record = Run_Tax_Change(cn, ShopInstall::kMiseID, {2, kNoChoice, 0, 0}, L"2026/12/12",
                                ShopInstall::kBackupDir);
        fault = nullptr;
    }
    EXPECT_LT(injected.times, c.fault.times) << c.function << " was called and failed";
    // A backup that failed shows its message and the run goes on, as it
    // always has; one that was waited out shows nothing.
    EXPECT_EQ(record.outcome, Outcome::Completed);
    std::vector<std::wstring> shown;
    for (const auto& m : messages.shown())
        shown.push_back(m.text);
    if (c.written) {
        EXPECT_TRUE(shown.empty()) << Utf8(shown[0]);
    } else {
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0], std::wstring(kGeneration) + L"の作成に失敗しました");
    }

    // The record names the file only when it counts, and notes the way it
    // went; the restore reads it as before.
    const std::vector<RunRecord> changes = Read_Record(ShopInstall::kBackupDir);
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_FALSE(changes[0].tables.empty());
    EXPECT_EQ(changes[0].tables[0].file, c.written ? kGeneration : L"");
    EXPECT_EQ(changes[0].outcome, Outcome::Completed);
    const std::wstring log = From_Ansi(Read_Bytes(ShopInstall::Backup_File(L"ZENOWA.LOG")));
    std::wstring notes;
    for (size_t start = 0, end; (end = log.find(L"\r\n", start)) != std::wstring::npos;
         start = end + 2)
        if (log.find(L" 注記 ", start) == start + 19)
            notes += log.substr(start, end - start) + L"\n";
    std::printf("%s", Utf8(notes).c_str());
    EXPECT_NE(notes.find(L" 注記 番号=" + record.number + L" " + c.note + L"\n"),
              std::wstring::npos)
        << Utf8(notes);

    // Nothing whole is ever deleted; nothing partial is left.
    EXPECT_EQ(Read_Bytes(ShopInstall::Backup_File(L"MTGIJU10%.CSV")), "first");
    EXPECT_EQ(File_Exists(ShopInstall::Backup_File(kGeneration)), c.kept);
    EXPECT_FALSE(Exists(ShopInstall::Backup_File(std::wstring(kGeneration) + L".tmp")));
    EXPECT_NE(shop.menus(), ShopInstall::kMenusBefore) << "the run changed the menus";
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFaultTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
