#pragma once
// Reading a backup file back (the format of backup_format.h), strictly. Only
// what a restore needs is read: the shop's rows, their keys and the columns a
// run changes; a line a value's TAB or line break split is listed, not
// guessed at.
#include "host/master_tables.h"
#include "win32/durable_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BackupLayout {
    std::vector<std::wstring> header; // the live table's columns, in order
    std::vector<std::wstring> keys;   // the key columns, MiseID among them
    std::vector<ValueColumn> values;  // the columns a run changes
    int16_t shop = 0;
};

struct BackupRow {
    std::vector<std::wstring> keys;                  // as layout.keys
    std::vector<std::optional<std::wstring>> values; // as layout.values; nullopt for null
};

struct BackupContents {
    std::vector<BackupRow> rows; // the shop's rows, read back whole
    // The shop's lines that cannot be read back unambiguously (a text that
    // held a TAB or a line break split the row, or a value is no number or
    // date): "line 12 (GlobalID=1 MiseID=12 ...)" as the confirmation lists
    // them. They are left as they are.
    std::vector<std::wstring> unreadable;
};

// Reads the file at path. Raises AppError kErrBackupRead, naming the file,
// when it cannot be opened, is empty, does not end with CR LF (truncated)
// or its header is not layout.header in order, and, when seal is given, when
// its size or SHA-256 differ from the seal's. Other shops' rows are read no
// further than their keys.
BackupContents Read_Backup(const std::wstring& path, const BackupLayout& layout,
                           const FileSeal* seal = nullptr);
