#pragma once
// The record of every run and every restore (a change, both of them), in
// ZENOWA.LOG in the backup folder: Shift-JIS, CR LF, appended and never
// rewritten, each line on disk before the tool goes on. A change writes
//   a start line before its transaction begins,
//   a backup line per table, naming the file that holds the table's state
//   before the change with its size and SHA-256, before the table's first
//   UPDATE is sent,
//   for a restore, a line per row it leaves as it is (edited since, not
//   readable in its file), before the commit,
//   an end line once its outcome is known: completed, failed, or found in or
//   not in after its commit's answer was lost or the program died,
//   a note line after a line or file whose way to the disk needed retries,
//   met an error, or left a folder unflushed (for the desk; never read back),
// all carrying the change's number. The restore knows from them which
// change is the newest committed one and which files hold the state before
// it; reading them never fails, whatever else the file holds, and a line of
// a change that cannot be read marks that change unreadable rather than
// leaving it out.
#include "basics/error.h"
#include "host/master_tables.h"
#include "win32/durable_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where a change stands.
enum class Outcome {
    Unfinished, // started, no outcome recorded (killed, power cut)
    Completed,  // committed
    Failed,     // nothing of it committed
    FoundIn,    // its commit's answer was lost; its rows were found in
    FoundOut,   // ... found not in
    Unknown,    // ... could not be told
};

// What a change did to one table.
struct TableRecord {
    MasterTable table = MasterTable::Giju;
    size_t rows = 0;   // rows it changed
    std::wstring file; // its backup file's name; empty when none was written
    FileSeal seal;     // the file's size and digest
};

struct RunRecord {
    std::wstring number;  // the change's number, "20261213101500-9f3c07a1"
    std::wstring started; // local "yyyy/mm/dd hh:mm:ss"
    std::wstring computer, user;
    int16_t shop = 0;
    std::wstring what; // "実行 技術=内税 店販=変更なし 丸め=変更なし" or "復元 ..."
    // What its after image needs beyond what: the processing date it wrote
    // ("yyyy/mm/dd") and, for a restore, the number of the change it undid.
    // Empty in the lines of older versions.
    std::wstring date, undoes;
    std::vector<TableRecord> tables;
    Outcome outcome = Outcome::Unfinished;
    std::optional<AppError> error; // why it failed, or why its outcome is unknown
    // False when a line of it could not be read (edited, cut short, a file
    // name that is no plain backup name): what it did cannot be told. Its
    // shop too may be unknown.
    bool readable = true, shop_known = true;
};

// True for a change that may be the shop's: its own, or one whose shop
// could not be read.
inline bool Of_Shop(const RunRecord& record, int16_t shop) {
    return record.shop_known ? record.shop == shop : true;
}

// A record begun now on this computer for this Windows user, with a number
// of its own.
RunRecord Begin_Record(int16_t shop, std::wstring what);

// The lines, without their CR LF; line breaks of an error's text become
// spaces.
std::wstring Start_Line(const RunRecord& record);
std::wstring Backup_Line(const RunRecord& record, const TableRecord& table);
std::wstring End_Line(const RunRecord& record);
// A row of table that a restore leaves as it is, and why: "残す 番号=N
// 表=MTGIJU 変更後に編集 GlobalID=1 MiseID=12 ...". Several go in one append.
std::wstring Left_Line(const RunRecord& record, MasterTable table, const std::wstring& why,
                       const std::wstring& row);

// "注記 番号=N ファイル=MTGIJU10%_1.CSV 再試行=3": what a file (a backup, or
// ZENOWA.LOG itself) met on its way to the disk: the retries, the error that
// failed it, the folder's flush that failed or is not supported.
std::wstring Note_Line(const RunRecord& record, const std::wstring& file, const DiskNotes& notes);

// Appends the line, now, to ZENOWA.LOG in folder and flushes it, with a note
// line after it when the append needed one. Raises AppError kErrBackupWrite
// when it cannot: a change that could not be recorded could not be undone.
void Append_Line(const std::wstring& folder, const std::wstring& line);
// The backup line of the record's last table, then the note of file, the
// backup written or tried, when its way to the disk needed one. Raises as
// Append_Line.
void Append_Backup(const std::wstring& folder, const RunRecord& record, const std::wstring& file,
                   const DiskNotes& notes);
// The same for an end line, which never fails what it records: a change
// whose end line is missing is settled at the next start.
void Append_End(const std::wstring& folder, const RunRecord& record) noexcept;

// Every change the record holds, in the order they started, each with its
// backups and its latest outcome with the rows per table it gives. Blank
// lines, a last line cut short and lines that are not the record's are
// passed over; a record's line that cannot be read marks its change
// unreadable (a change of its own when its number cannot be read either).
// Start lines of the previous version are read without the fields they
// lack; lines without a number, older still, stand for changes that cannot
// be told.
std::vector<RunRecord> Read_Record(const std::wstring& folder);
// The shop's newest change (Of_Shop) that the record in folder holds;
// nullopt when there is none.
std::optional<RunRecord> Newest_Change(const std::wstring& folder, int16_t shop);

// "2026/12/13 10:15:00 実行 技術=内税 店販=変更なし 丸め=変更なし": a change as the
// operator is told of it.
std::wstring Change_Text(const RunRecord& record);

// "完了", "エラー", "反映済み", "未反映", "不明" as the end line writes it;
// "未完了" for a change with no outcome recorded.
std::wstring Outcome_Text(Outcome outcome);

// True for an outcome that left the change in the database.
inline bool Committed(Outcome outcome) {
    return outcome == Outcome::Completed || outcome == Outcome::FoundIn;
}

// The kinds of change.
inline constexpr const wchar_t* kRunWord = L"実行";
inline constexpr const wchar_t* kRestoreWord = L"復元";
