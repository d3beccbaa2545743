#pragma once
// Backups of the master tables, written once into the backup folder before a
// run first changes them: a header of column names, then one line per row, TAB
// between fields, CR LF after every line, "#NULL#" for null, in the ANSI
// code page. A backup file that exists already is never touched.
#include "common/error.h"
#include "common/platform.h"

#include <functional>
#include <optional>
#include <string>

// What became of a backup: written (or there already) or not, and the error
// that stopped the reading of the table when that was why.
struct BackupResult {
    bool written = true;
    bool existed = false; // there already, so left as it was
    std::optional<AppError> read_error;
};

// The rows of a table written so far and its row count, -1 when the driver
// does not tell it; called after each batch of rows written, the last with
// every row.
using BackupProgress = std::function<void(unsigned long long rows, long long count)>;

// Each writes its table's file into the folder, read through cn, unless it
// exists, telling progress how far it is. A file that could not be written,
// or a row that could not be read, is reported by a message and gives written
// false. A statement the server refuses goes to the caller.
BackupResult Backup_Mise(Connection& cn, const std::wstring& folder,
                         const BackupProgress& progress = {});
BackupResult Backup_Giju(Connection& cn, const std::wstring& folder,
                         const BackupProgress& progress = {});
BackupResult Backup_Tenp(Connection& cn, const std::wstring& folder,
                         const BackupProgress& progress = {});

// The three master tables a run changes and backs up.
enum class MasterTable { Giju, Tenp, Mise };
constexpr MasterTable kMasterTables[] = {MasterTable::Giju, MasterTable::Tenp, MasterTable::Mise};

// The table's name as statements write it ("MSTORI.dbo.MTGIJU").
const wchar_t* Table_Name(MasterTable table);

// A restore backs up the state it replaces under the next free name:
// generation 0 is the run's file, generation n "MTGIJU10%_n.CSV" and the like.
// Since no file is ever removed, the generations in a folder have no gaps.
std::wstring Backup_Generation_Path(const std::wstring& folder, MasterTable table, int generation);
// The path of the newest backup of the table in the folder (the highest
// generation present); empty when there is none.
std::wstring Newest_Backup(const std::wstring& folder, MasterTable table);

// Writes the whole table, read through cn, under the next free generation
// name and returns its path. Raises AppError (kErrBackupWrite, or the
// reading's error) when the file cannot be written whole; nothing is left
// behind then, and no message is shown.
std::wstring Backup_As_New(Connection& cn, const std::wstring& folder, MasterTable table);

// Writes the rows from the current one to the end into path. The file
// appears under that name only when complete: true then, false when it could
// not be written or a row could not be read (nothing is left behind, and an
// existing file of that name is never replaced). The recordset stays open.
// A row that could not be read also leaves its error in read_error. progress
// hears of the rows written, as Backup_* tell theirs.
bool Write_CSV(Recordset& rs, const std::wstring& path,
               std::optional<AppError>* read_error = nullptr, const BackupProgress& progress = {});
