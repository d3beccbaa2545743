#pragma once
// Backups of the master tables, written once into the backup folder before a
// run first changes them: a header of column names, then one line per row, TAB
// between fields, CR LF after every line, "#NULL#" for null, in the ANSI
// code page. A backup file that exists already is never touched.
#include "common/platform.h"

#include <string>

// Each writes its table's file into the folder, read through cn, unless it
// exists. A file that could not be written, or a row that could not be read,
// is reported by a message and gives false. A statement the server refuses
// goes to the caller.
bool Backup_Mise(Connection& cn, const std::wstring& folder);
bool Backup_Giju(Connection& cn, const std::wstring& folder);
bool Backup_Tenp(Connection& cn, const std::wstring& folder);

// Writes the rows from the current one to the end into path. The file
// appears under that name only when complete: true then, false when it could
// not be written or a row could not be read (nothing is left behind, and an
// existing file of that name is never replaced). The recordset stays open.
bool Write_CSV(Recordset& rs, const std::wstring& path);
