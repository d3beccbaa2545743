#pragma once
// The catalogue of the host's three master tables that a run changes, backs
// up and a restore gives back: technique menus (MTGIJU), retail products
// (MTTENP) and the shop row (MTMISE). One row of facts a table: its name as
// each kind of statement and the record spell it, its backup file and the
// statement that reads it, its key columns, the columns a run changes, the
// columns that track changes for the host, and the operator's label. Plain
// data: nothing here reads a database or a file.
#include <string>
#include <vector>

enum class MasterTable { Giju, Tenp, Mise };
// In the order a run changes them.
constexpr MasterTable kMasterTables[] = {MasterTable::Giju, MasterTable::Tenp, MasterTable::Mise};

// What a changed column holds: its text in a backup must be one, or null.
enum class ValueKind { Number, Date };

struct ValueColumn {
    std::wstring name;
    ValueKind kind;
};

struct MasterTableInfo {
    // "MSTORI.dbo.MTGIJU": as messages, the restore's statements and the shop
    // context's SELECT spell it.
    std::wstring name;
    // As the tax jobs' UPDATE statements spell it, which differs in letter
    // case ("mstori.dbo.MTGIJU"); the statements go out exactly so.
    std::wstring job_name;
    std::wstring short_name; // "MTGIJU", in the record's lines
    std::wstring stem;       // the backup file's name before ".CSV": "MTGIJU10%"
    std::wstring file;       // the first backup's file name: "MTGIJU10%.CSV"
    // The backup's statement, exactly as sent (the doubled space included).
    std::wstring select;
    std::vector<std::wstring> keys;    // where a row is found, MiseID among them
    std::vector<ValueColumn> data;     // the columns a run changes for the shop
    std::vector<ValueColumn> tracking; // SaisyuKosinDate and SaisyuKosinFlg, which a run stamps
    std::wstring label;                // "技術", "店販", "店舗": what the operator is shown
};

// The table's row of the catalogue.
const MasterTableInfo& Table_Info(MasterTable table);

// The table's name as messages and the restore's statements write it
// ("MSTORI.dbo.MTGIJU").
const std::wstring& Table_Name(MasterTable table);
