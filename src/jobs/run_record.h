#pragma once
// The record of every run and every restore: one line each, appended to
// ZENOWA.LOG in the backup folder (Shift-JIS, CR LF, never rewritten).
#include "backup/table_backup.h"
#include "common/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a run or a restore did to one table.
struct TableRecord {
    MasterTable table = MasterTable::Giju;
    size_t rows = 0; // rows changed (committed only when the outcome is completion)
    std::wstring
        note; // a run: its backup written or already there; a restore: files read and written
};

struct RunRecord {
    std::wstring started; // local "yyyy/mm/dd h:mm:ss"
    std::wstring computer, user;
    int16_t shop = 0;
    std::wstring what; // "実行 技術=内税 ..." or "復元"
    std::vector<TableRecord> tables;
    std::optional<AppError> error; // none: completed
};

// A record begun now on this computer for this Windows user.
RunRecord Begin_Record(int16_t shop, std::wstring what);
// The record's line, without its CR LF; line breaks of an error's text
// become spaces.
std::wstring Record_Line(const RunRecord& record);
// Appends the record's line to ZENOWA.LOG in folder. A record that cannot be
// written is given up silently: it never stops or fails a run.
void Append_Record(const std::wstring& folder, const RunRecord& record) noexcept;
// The last line of a run (not a restore) in folder's ZENOWA.LOG; empty when
// there is none.
std::wstring Last_Run_Line(const std::wstring& folder);

// The kinds of line.
inline constexpr const wchar_t* kRunWord = L"実行";
inline constexpr const wchar_t* kRestoreWord = L"復元";
