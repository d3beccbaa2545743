#include "jobs/run_record.h"

#include "basics/text.h"
#include "version.h"
#include "win32/system.h"

#include <windows.h>

#include <lmcons.h>

#include <cwchar>
#include <cwctype>
#include <algorithm>
#include <map>

namespace {

constexpr const wchar_t* kLogName = L"\\ZENOWA.LOG";
constexpr const wchar_t* kBackupWord = L"保存";
constexpr const wchar_t* kStartWord = L"開始";
constexpr const wchar_t* kNoteWord = L"注記";
constexpr const wchar_t* kLeftWord = L"残す";
constexpr const wchar_t* kDateKey = L"処理日付=";
constexpr const wchar_t* kUndoesKey = L"元番号=";
constexpr size_t kTimeChars = 19; // "yyyy/mm/dd hh:mm:ss"

struct OutcomeWord {
    Outcome outcome;
    const wchar_t* word;
};
constexpr OutcomeWord kOutcomeWords[] = {
    {Outcome::Completed, L"完了"},  {Outcome::Failed, L"エラー"}, {Outcome::FoundIn, L"反映済み"},
    {Outcome::FoundOut, L"未反映"}, {Outcome::Unknown, L"不明"},
};

std::wstring now_text() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    wchar_t text[32];
    std::swprintf(text, 32, L"%04u/%02u/%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

// "yyyy/mm/dd hh:mm:ss " at the start of a line.
bool timed(const std::wstring& line) {
    static const wchar_t pattern[] = L"0000/00/00 00:00:00 ";
    if (line.size() <= kTimeChars + 1)
        return false;
    for (size_t i = 0; i <= kTimeChars; ++i)
        if (pattern[i] == L'0' ? !std::iswdigit(line[i]) : line[i] != pattern[i])
            return false;
    return true;
}

// The text after key up to the next space; nullopt when the line lacks key.
std::optional<std::wstring> value_of(const std::wstring& line, const std::wstring& key) {
    const size_t at = line.find(L" " + key);
    if (at == std::wstring::npos)
        return std::nullopt;
    const size_t start = at + 1 + key.size();
    return line.substr(start, line.find(L' ', start) - start);
}

std::optional<MasterTable> table_named(const std::wstring& name) {
    for (MasterTable table : kMasterTables)
        if (Table_Info(table).short_name == name)
            return table;
    return std::nullopt;
}

// "実行 ... 店舗=12 コンピューター=PC ユーザー=staff 番号=N": what start and end
// lines share.
std::wstring head(const std::wstring& time, const RunRecord& r) {
    return time + L" " + r.what + L" 店舗=" + std::to_wstring(r.shop) + L" コンピューター=" +
           r.computer + L" ユーザー=" + One_Line(r.user) + L" 番号=" + r.number;
}

const wchar_t* outcome_word(Outcome outcome) {
    for (const auto& o : kOutcomeWords)
        if (o.outcome == outcome)
            return o.word;
    return L"不明";
}

// "yyyy/mm/dd", as the processing date is written.
bool date_text(const std::wstring& text) {
    static const wchar_t pattern[] = L"0000/00/00";
    if (text.size() != 10)
        return false;
    for (size_t i = 0; i < 10; ++i)
        if (pattern[i] == L'0' ? !std::iswdigit(text[i]) : text[i] != pattern[i])
            return false;
    return true;
}

// A backup's file name as a change writes it: the table's first backup or
// one of its generations ("MTGIJU10%_3.CSV"), never a folder, a device or
// another table's file.
bool backup_name(MasterTable table, const std::wstring& name) {
    const std::wstring& stem = Table_Info(table).stem;
    if (name == stem + L".CSV")
        return true;
    const std::wstring prefix = stem + L"_", suffix = L".CSV";
    if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
        name.size() <= prefix.size() + suffix.size() || name[prefix.size()] == L'0')
        return false;
    const std::wstring digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return digits.size() <= 9 && digits.find_first_not_of(L"0123456789") == std::wstring::npos;
}

// The lines of a start line that the change keeps: when, what, where.
std::optional<RunRecord> read_start(const std::wstring& line) {
    const size_t shop_at = line.find(L" 店舗=");
    const size_t user_at = line.find(L" ユーザー=");
    const size_t number_at = line.rfind(L" 番号=");
    const auto computer = value_of(line, L"コンピューター=");
    if (shop_at == std::wstring::npos || shop_at <= kTimeChars || user_at == std::wstring::npos ||
        number_at == std::wstring::npos || number_at < user_at || !computer)
        return std::nullopt;
    RunRecord r;
    r.started = line.substr(0, kTimeChars);
    r.what = line.substr(kTimeChars + 1, shop_at - kTimeChars - 1);
    r.shop = static_cast<int16_t>(std::wcstol(line.c_str() + shop_at + 4, nullptr, 10));
    r.computer = *computer;
    r.user = line.substr(user_at + 6, number_at - user_at - 6);
    r.number = *value_of(line, L"番号=");
    r.date = value_of(line, kDateKey).value_or(L"");
    r.undoes = value_of(line, kUndoesKey).value_or(L"");
    if (line.find(std::wstring(L" ") + kDateKey) != std::wstring::npos && !date_text(r.date))
        return std::nullopt;
    return r;
}

// A backup line: its table with the file, or with no file when the backup
// failed.
std::optional<TableRecord> read_backup(const std::wstring& line) {
    const auto table = table_named(value_of(line, L"表=").value_or(L""));
    if (table && line.ends_with(L" 失敗"))
        return TableRecord{*table, 0, L"", {}};
    const auto file = value_of(line, L"ファイル=");
    const auto size = value_of(line, L"バイト=");
    const auto digest = value_of(line, L"SHA256=");
    if (!table || !file || !size || !digest || !backup_name(*table, *file) || size->empty() ||
        size->find_first_not_of(L"0123456789") != std::wstring::npos || digest->size() != 64)
        return std::nullopt;
    TableRecord t;
    t.table = *table;
    t.file = *file;
    t.seal = {std::wcstoull(size->c_str(), nullptr, 10), *digest};
    return t;
}

} // namespace

RunRecord Begin_Record(int16_t shop, std::wstring what) {
    RunRecord record;
    record.started = now_text();
    std::wstring digits;
    for (wchar_t c : record.started)
        if (std::iswdigit(c))
            digits += c;
    // Unique without a counter kept anywhere: two changes started in the
    // same second (tests make them) still differ.
    record.number = digits + L"-" + Random_Hex(4);
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(computer, &size))
        record.computer = computer;
    wchar_t user[UNLEN + 1] = {};
    size = UNLEN + 1;
    if (GetUserNameW(user, &size))
        record.user = user;
    record.shop = shop;
    record.what = std::move(what);
    return record;
}

std::wstring Start_Line(const RunRecord& r) {
    // The after image's fields go after the number, where older versions
    // read nothing.
    std::wstring line = head(r.started, r);
    if (!r.date.empty())
        line += std::wstring(L" ") + kDateKey + r.date;
    if (!r.undoes.empty())
        line += std::wstring(L" ") + kUndoesKey + r.undoes;
    // Which version wrote it, for a desk that looks after many PCs.
    return line + L" 版=" + ZENOWA_VERSION_TEXT_W + L" " + kStartWord;
}

std::wstring Backup_Line(const RunRecord& r, const TableRecord& t) {
    std::wstring line = now_text() + L" " + kBackupWord + L" 番号=" + r.number + L" 表=" +
                        Table_Info(t.table).short_name;
    if (t.file.empty())
        return line + L" 失敗";
    return line + L" ファイル=" + t.file + L" バイト=" + std::to_wstring(t.seal.size) +
           L" SHA256=" + t.seal.sha256;
}

std::wstring Left_Line(const RunRecord& r, MasterTable table, const std::wstring& why,
                       const std::wstring& row) {
    return now_text() + L" " + kLeftWord + L" 番号=" + r.number + L" 表=" +
           Table_Info(table).short_name + L" " + why + L" " + One_Line(row);
}

std::wstring End_Line(const RunRecord& r) {
    std::wstring line = head(now_text(), r) + L" 結果=" + outcome_word(r.outcome);
    for (const TableRecord& t : r.tables)
        line += L" " + Table_Info(t.table).short_name + L"=" + std::to_wstring(t.rows) + L"件";
    if (r.error)
        line += L" エラー " + std::to_wstring(r.error->number()) + L": " +
                One_Line(r.error->description());
    return line;
}

std::wstring Note_Line(const RunRecord& r, const std::wstring& file, const DiskNotes& notes) {
    std::wstring line = now_text() + L" " + kNoteWord + L" 番号=" + r.number + L" ファイル=" + file;
    if (notes.retries)
        line += L" 再試行=" + std::to_wstring(notes.retries);
    if (notes.error)
        line += L" エラー=" + std::to_wstring(notes.error);
    if (notes.folder_error)
        line += std::wstring(L" フォルダのフラッシュ=") +
                (Folder_Flush_Unsupported(notes.folder_error) ? L"未対応(" : L"失敗(") +
                std::to_wstring(notes.folder_error) + L")";
    return line;
}

namespace {

// A note never fails what it notes.
void append_note(const std::wstring& folder, const std::wstring& line) noexcept {
    try {
        DiskNotes ignored;
        Append_Durably(folder + kLogName, To_Ansi(line + L"\r\n"), ignored);
    } catch (...) {
    }
}

} // namespace

void Append_Line(const std::wstring& folder, const std::wstring& line) {
    DiskNotes notes;
    if (!Append_Durably(folder + kLogName, To_Ansi(line + L"\r\n"), notes))
        throw AppError(kErrBackupWrite, L"ZENOWA.LOGに書き込めません");
    if (notes.any()) {
        RunRecord of_line;
        of_line.number = value_of(line, L"番号=").value_or(L"");
        append_note(folder, Note_Line(of_line, kLogName + 1, notes));
    }
}

void Append_Backup(const std::wstring& folder, const RunRecord& record, const std::wstring& file,
                   const DiskNotes& notes) {
    Append_Line(folder, Backup_Line(record, record.tables.back()));
    if (notes.any())
        append_note(folder, Note_Line(record, file, notes));
}

void Append_End(const std::wstring& folder, const RunRecord& record) noexcept {
    try {
        Append_Line(folder, End_Line(record));
    } catch (...) {
        // The next start finds the change unfinished and settles it.
    }
}

std::vector<RunRecord> Read_Record(const std::wstring& folder) {
    std::string bytes;
    if (!Read_Whole_File(folder + kLogName, bytes))
        return {};
    std::vector<RunRecord> changes;
    std::map<std::wstring, size_t> by_number;
    // A line of the record that cannot be read stands for a change that
    // cannot be told: its own when nothing names the change.
    const auto unreadable = [&](const std::wstring& line,
                                const std::optional<std::wstring>& number) {
        if (number && !number->empty()) {
            const auto known = by_number.find(*number);
            if (known != by_number.end()) {
                changes[known->second].readable = false;
                return;
            }
            by_number[*number] = changes.size();
        }
        RunRecord r;
        r.number = number.value_or(L"");
        r.started = line.substr(0, kTimeChars);
        r.readable = false;
        const auto shop = value_of(line, L"店舗=");
        r.shop_known =
            shop && !shop->empty() && shop->find_first_not_of(L"-0123456789") == std::wstring::npos;
        if (r.shop_known)
            r.shop = static_cast<int16_t>(std::wcstol(shop->c_str(), nullptr, 10));
        changes.push_back(r);
    };
    // Only lines ended by CR LF count: a last line cut short is passed over.
    for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        const std::wstring line =
            From_Ansi(bytes.substr(start, std::min<size_t>(end - start, 4096)));
        if (!timed(line))
            continue;
        const auto number = value_of(line, L"番号=");
        if (end - start > 4096 || !number || number->empty()) {
            unreadable(line, number);
            continue;
        }
        const auto known = by_number.find(*number);
        if (known == by_number.end()) {
            const auto begun =
                line.ends_with(std::wstring(L" ") + kStartWord) ? read_start(line) : std::nullopt;
            if (begun && begun->number == *number) {
                by_number[*number] = changes.size();
                changes.push_back(*begun);
            } else {
                unreadable(line, number);
            }
            continue;
        }
        RunRecord& change = changes[known->second];
        const std::wstring word =
            line.substr(kTimeChars + 1, line.find(L' ', kTimeChars + 1) - kTimeChars - 1);
        if (word == kBackupWord) {
            if (auto table = read_backup(line))
                change.tables.push_back(*table);
            else
                change.readable = false;
        } else if (word == kLeftWord || word == kNoteWord) {
            continue;
        } else if (const auto result = value_of(line, L"結果=")) {
            bool read = false;
            for (const auto& o : kOutcomeWords)
                if (*result == o.word) {
                    change.outcome = o.outcome;
                    read = true;
                }
            for (TableRecord& t : change.tables)
                t.rows = std::wcstoull(
                    value_of(line, Table_Info(t.table).short_name + L"=").value_or(L"0").c_str(),
                    nullptr, 10);
            change.readable = change.readable && read;
        } else {
            change.readable = false;
        }
    }
    return changes;
}

std::optional<RunRecord> Newest_Change(const std::wstring& folder, int16_t shop) {
    std::optional<RunRecord> newest;
    for (RunRecord& change : Read_Record(folder))
        if (Of_Shop(change, shop))
            newest = std::move(change);
    return newest;
}

std::wstring Outcome_Text(Outcome outcome) {
    return outcome == Outcome::Unfinished ? L"未完了" : outcome_word(outcome);
}

std::wstring Change_Text(const RunRecord& record) {
    return record.started + L" " + record.what;
}
