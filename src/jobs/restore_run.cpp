#include "jobs/restore_run.h"

#include "common/helpers.h"
#include "common/value.h"
#include "jobs/jobs.h"

#include <windows.h>

#include <map>

namespace {

// Where a table's rows are found and which of its columns a run changes.
struct TableKeys {
    std::vector<std::wstring> keys;
    std::vector<ValueColumn> values;
};

const TableKeys& table_keys(MasterTable table) {
    static const std::vector<ValueColumn> tax_values = {{L"TaxFlg", ValueKind::Number},
                                                        {L"SaisyuKosinDate", ValueKind::Date},
                                                        {L"SaisyuKosinFlg", ValueKind::Number}};
    static const TableKeys tables[] = {
        {{L"GlobalID", L"MiseID", L"GijutuID", L"ShumokuID"}, tax_values},
        {{L"GlobalID", L"MiseID", L"TenpanFlg", L"TenpanID"}, tax_values},
        {{L"MiseID"},
         {{L"DenTeseOkDate", ValueKind::Date},
          {L"TaxMarutani", ValueKind::Number},
          {L"TaxMaruFlg", ValueKind::Number},
          {L"SaisyuKosinDate", ValueKind::Date},
          {L"SaisyuKosinFlg", ValueKind::Number}}},
    };
    return tables[static_cast<int>(table)];
}

constexpr const wchar_t* kNullText = L"#NULL#";

std::vector<std::wstring> live_columns(Connection& cn, MasterTable table) {
    Recordset rs;
    rs.Open(std::wstring(L"SELECT * From ") + Table_Name(table) + L" WHERE 1 = 0", cn,
            CursorType::ForwardOnly);
    std::vector<std::wstring> names;
    for (int i = 0; i < rs.Field_Count(); ++i)
        names.push_back(rs.Field_Name(i));
    rs.Close();
    return names;
}

std::vector<std::wstring> split_tabs(const std::wstring& text) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (size_t tab; (tab = text.find(L'\t', start)) != std::wstring::npos; start = tab + 1)
        fields.push_back(text.substr(start, tab - start));
    fields.push_back(text.substr(start));
    return fields;
}

std::wstring joined_key(const std::vector<std::wstring>& keys) {
    std::wstring key;
    for (const auto& k : keys)
        key += k + L'\x1F';
    return key;
}

// The shop's live rows by key: the changed columns' texts as a backup writes
// them (the same conversion of a value to text), "#NULL#" for null.
std::map<std::wstring, std::vector<std::wstring>> live_rows(Connection& cn, MasterTable table,
                                                            int16_t shop) {
    const TableKeys& t = table_keys(table);
    std::wstring columns;
    for (const auto& k : t.keys)
        columns += (columns.empty() ? L"" : L", ") + k;
    for (const auto& v : t.values)
        columns += L", " + v.name;
    Recordset rs;
    rs.Open(L"SELECT " + columns + L" From " + Table_Name(table) + L" WHERE MiseID = " +
                Int_Text(shop),
            cn, CursorType::ForwardOnly);
    std::map<std::wstring, std::vector<std::wstring>> rows;
    while (!rs.At_EOF()) {
        auto fields = split_tabs(rs.Row_Text(L"\t", L"", kNullText));
        const auto values_at = fields.begin() + static_cast<long>(t.keys.size());
        rows[joined_key({fields.begin(), values_at})] = {values_at, fields.end()};
    }
    rs.Close();
    return rows;
}

std::wstring file_time(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FILETIME local{};
    SYSTEMTIME t{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
        !FileTimeToSystemTime(&local, &t))
        return L"";
    return Value_Text(DateTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond});
}

std::wstring sql_literal(const std::optional<std::wstring>& value, ValueKind kind) {
    if (!value)
        return L"NULL";
    return kind == ValueKind::Date ? L"'" + *value + L"'" : *value;
}

// A key as the statement compares it: a number as it is, any other text
// quoted (a quote doubled).
std::wstring key_literal(const std::wstring& key) {
    if (Exact_Number_Text(key))
        return key;
    std::wstring quoted = L"N'";
    for (wchar_t c : key)
        quoted += c == L'\'' ? L"''" : std::wstring(1, c);
    return quoted + L"'";
}

// The UPDATE statements that give the file's values back to the live rows
// that differ, naming only the differing columns; a row the table no longer
// holds is left out.
std::vector<std::wstring> updates(Connection& cn, MasterTable table, int16_t shop,
                                  const BackupContents& contents) {
    const TableKeys& t = table_keys(table);
    const auto live = live_rows(cn, table, shop);
    std::vector<std::wstring> statements;
    for (const BackupRow& row : contents.rows) {
        const auto found = live.find(joined_key(row.keys));
        if (found == live.end())
            continue;
        std::wstring assignments;
        for (size_t v = 0; v < t.values.size(); ++v) {
            if (row.values[v].value_or(kNullText) == found->second[v])
                continue;
            assignments += (assignments.empty() ? L"" : L", ") + t.values[v].name + L" = " +
                           sql_literal(row.values[v], t.values[v].kind);
        }
        if (assignments.empty())
            continue;
        std::wstring where;
        for (size_t k = 0; k < t.keys.size(); ++k)
            where += (k ? L" AND " : L"") + t.keys[k] + L" = " + key_literal(row.keys[k]);
        statements.push_back(L"UPDATE " + std::wstring(Table_Name(table)) + L" SET " + assignments +
                             L" WHERE " + where);
    }
    return statements;
}

// The backups a restore writes stay only when it commits: one left by a
// failed restore would hold the state that is still there, and the next
// restore, reading the newest file, would find nothing to give back.
class NewBackups {
  public:
    NewBackups() = default;
    ~NewBackups() {
        for (const auto& path : paths_)
            DeleteFileW(path.c_str());
    }
    NewBackups(const NewBackups&) = delete;
    NewBackups& operator=(const NewBackups&) = delete;
    const std::wstring& add(std::wstring path) { return paths_.emplace_back(std::move(path)); }
    void keep() { paths_.clear(); }

  private:
    std::vector<std::wstring> paths_;
};

} // namespace

RestorePlan Plan_Restore(Connection& cn, int16_t shop, const std::wstring& folder) {
    RestorePlan plan;
    for (MasterTable table : kMasterTables) {
        const std::wstring path = Newest_Backup(folder, table);
        if (path.empty())
            continue;
        const TableKeys& t = table_keys(table);
        RestoreTable restore{table, path, file_time(path), {}, 0};
        try {
            restore.contents = Read_Backup(path, {live_columns(cn, table), t.keys, t.values, shop});
        } catch (const AppError& e) {
            if (e.number() != kErrBackupRead)
                throw;
            plan.refused.push_back(e);
            continue;
        }
        restore.differing = updates(cn, table, shop, restore.contents).size();
        plan.tables.push_back(std::move(restore));
    }
    return plan;
}

std::vector<RestoredTable> Run_Restore(Connection& cn, int16_t shop, const RestorePlan& plan,
                                       const std::wstring& folder) {
    NewBackups backups;
    Transaction transaction(cn);
    std::vector<RestoredTable> restored;
    std::vector<std::vector<std::wstring>> statements;
    // Every table's state is backed up before the first value changes.
    for (const RestoreTable& t : plan.tables) {
        statements.push_back(updates(cn, t.table, shop, t.contents));
        restored.push_back({t.table, statements.back().size(), L""});
        if (!statements.back().empty())
            restored.back().backup = backups.add(Backup_As_New(cn, folder, t.table));
    }
    for (const auto& table_statements : statements)
        for (const auto& sql : table_statements)
            Exec_SQL(cn, sql);
    transaction.Commit();
    backups.keep();
    return restored;
}
