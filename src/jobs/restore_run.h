#pragma once
// The database work of a restore: the shop's rows of each master table get
// back, from the newest backup file of the table, the values of the columns
// a run changes. Nothing here shows a message.
#include "backup/backup_reader.h"
#include "backup/table_backup.h"
#include "common/error.h"
#include "common/platform.h"

#include <cstdint>
#include <string>
#include <vector>

// A table's backup file as read, and what it would give back.
struct RestoreTable {
    MasterTable table = MasterTable::Giju;
    std::wstring path;      // the newest backup file of the table
    std::wstring file_time; // its last change, local "yyyy/mm/dd h:mm:ss"
    BackupContents contents;
    size_t differing = 0; // the shop's rows that would get back their values
};

struct RestorePlan {
    std::vector<RestoreTable> tables; // in the run's order: menus, products, shop row
    std::vector<AppError> refused;    // files that cannot be read, each naming its file
};

// Reads the newest backup file of each table in folder (tables without one
// are left out) and compares the shop's rows with the live table on cn.
// A database failure raises.
RestorePlan Plan_Restore(Connection& cn, int16_t shop, const std::wstring& folder);

struct RestoredTable {
    MasterTable table = MasterTable::Giju;
    size_t rows = 0;     // the shop's rows that got back their values
    std::wstring backup; // where the state it replaced was backed up; empty when none changed
};

// One transaction on cn: compares again, backs up each table it will change
// under a new name in folder, sets back only the values that differ, only in
// the changed columns, and commits. Any failure raises with nothing of the
// restore committed.
std::vector<RestoredTable> Run_Restore(Connection& cn, int16_t shop, const RestorePlan& plan,
                                       const std::wstring& folder);
