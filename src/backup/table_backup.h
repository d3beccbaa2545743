#pragma once
// Backups of the master tables, written once into G_BackupDir before a run
// first changes them: a header of column names, then one line per row, TAB
// between fields, CR LF after every line, "#NULL#" for null, in the ANSI
// code page. A backup file that exists already is never touched.
#include "common/platform.h"

#include <string>

// Each writes its table's file unless it exists; a file that cannot be
// written is reported by a message and the routine returns normally. A
// statement the server refuses goes to the caller.
void Backup_Mise();
void Backup_Giju();
void Backup_Tenp();

// Writes the rows from the current one to the end into path. The file
// appears under that name only when complete: true then, false when it could
// not be written or a row could not be read (nothing is left behind, and an
// existing file of that name is never replaced). The recordset stays open.
bool Write_CSV(Recordset& rs, const std::wstring& path);
