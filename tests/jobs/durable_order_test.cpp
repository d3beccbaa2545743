// The order in which a run makes what it depends on durable: each backup's
// data flushed, the file renamed into place, its folder flushed, and its
// record line flushed, all before the first UPDATE of its table is sent.
// The calls are watched where the tool makes them (kernel32 and odbc32).
#include "jobs/tax_run.h"
#include "support/import_patch.h"
#include "support/run_shop.h"

#include <windows.h>

#include <sql.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>

namespace {

// Points at the running test's event list while the hooks are installed. Each hook pushes through
// it, so it must be set before the first patch.
std::vector<std::wstring>* trace = nullptr;
decltype(&FlushFileBuffers) real_flush = nullptr;
decltype(&MoveFileExW) real_move = nullptr;
decltype(&SQLExecDirectW) real_exec = nullptr;

// With no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
// returned.
std::wstring last_part(const std::wstring& path) {
    return path.substr(path.find_last_of(L"\\/") + 1);
}

// The path is taken before flushing. A folder handle yields the folder's own name, which the test
// matches as "flush TMP".
BOOL WINAPI watched_flush(HANDLE file) {
    wchar_t path[MAX_PATH] = {};
    GetFinalPathNameByHandleW(file, path, MAX_PATH, FILE_NAME_NORMALIZED);
    const BOOL flushed = real_flush(file);
    trace->push_back(L"flush " + last_part(path) + (flushed ? L"" : L" (failed)"));
    return flushed;
}

// The rename is recorded whether or not it succeeded.
BOOL WINAPI watched_move(LPCWSTR from, LPCWSTR to, DWORD flags) {
    const BOOL moved = real_move(from, to, flags);
    trace->push_back(L"rename " + last_part(from) + L" -> " + last_part(to));
    return moved;
}

// The text is uppercased before matching. A find result below 2 means the statement starts with
// UPDATE at offset 0 or 1; npos never passes. One statement can log several tables.
SQLRETURN SQL_API watched_exec(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
    std::wstring sql = reinterpret_cast<const wchar_t*>(text);
    std::transform(sql.begin(), sql.end(), sql.begin(), towupper);
    for (const wchar_t* table : {L"MTGIJU", L"MTTENP", L"MTMISE"})
        if (sql.find(L"UPDATE") < 2 && sql.find(table) != std::wstring::npos)
            trace->push_back(std::wstring(L"UPDATE ") + table);
    return real_exec(stmt, text, length);
}

// Gives the index of the first match at or after from, or events.size() if there is none. A
// missing event therefore fails every EXPECT_LT in which it comes first.
size_t position(const std::vector<std::wstring>& events, const std::wstring& event,
                size_t from = 0) {
    return static_cast<size_t>(
        std::find(events.begin() + static_cast<long>(from), events.end(), event) - events.begin());
}

class DurableOrder : public RunShopTest {};

TEST_F(DurableOrder, EveryBackupIsOnDiskBeforeItsTableChanges) {
    std::vector<std::wstring> events;
    trace = &events;
    {
        ImportPatch flush("FlushFileBuffers", reinterpret_cast<void*>(&watched_flush),
                          "kernel32.dll");
        ImportPatch move("MoveFileExW", reinterpret_cast<void*>(&watched_move), "kernel32.dll");
        ImportPatch exec("SQLExecDirectW", reinterpret_cast<void*>(&watched_exec));
        // The real entry points are taken after each patch is installed and before the run calls
        // through them.
        real_flush = reinterpret_cast<decltype(real_flush)>(flush.original());
        real_move = reinterpret_cast<decltype(real_move)>(move.original());
        real_exec = reinterpret_cast<decltype(real_exec)>(exec.original());
        Run_Tax_Change(cn, ShopInstall::kMiseID, {1, 2, 0, 0}, L"2026/12/12",
                       ShopInstall::kBackupDir);
    }
    // The patches were removed when the block closed, so no hook can reach the list after this.
    trace = nullptr;
    for (const auto& e : events)
        std::printf("  %s\n", Utf8(e).c_str());

    // The record's start line is on disk before anything else.
    EXPECT_EQ(position(events, L"flush ZENOWA.LOG"), 0u);
    for (const wchar_t* table : {L"MTGIJU", L"MTTENP", L"MTMISE"}) {
        SCOPED_TRACE(Utf8(table));
        const std::wstring file = std::wstring(table) + L"10%.CSV";
        const size_t data = position(events, L"flush " + file + L".tmp");
        const size_t rename = position(events, L"rename " + file + L".tmp -> " + file);
        // The search starts at the rename, so an earlier table's folder flush is not counted;
        // likewise for the record flush below.
        const size_t folder_flushed = position(events, L"flush TMP", rename);
        const size_t recorded = position(events, L"flush ZENOWA.LOG", folder_flushed);
        const size_t update = position(events, std::wstring(L"UPDATE ") + table);
        // Without the UPDATE, update equals size and the order checks below would prove nothing.
        ASSERT_LT(update, events.size()) << "the table was changed";
        EXPECT_LT(data, rename);
        EXPECT_LT(rename, folder_flushed);
        EXPECT_LT(folder_flushed, recorded);
        EXPECT_LT(recorded, update);
    }
    // Every flush went through.
    for (const auto& e : events)
        EXPECT_EQ(e.find(L"(failed)"), std::wstring::npos) << Utf8(e);
}

} // namespace
