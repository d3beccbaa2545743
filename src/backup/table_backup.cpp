#include "backup/table_backup.h"

#include "common/error.h"
#include "common/handles.h"

#include <windows.h>

#include <cstdio>

namespace {

// A backup under construction: written to a file beside the final one and
// moved to the final name only when complete. Until then the destructor
// removes it, so a failure never leaves a partial backup that the existence
// test would keep for good.
class PendingFile {
  public:
    explicit PendingFile(std::wstring final_path)
        : final_path_(std::move(final_path)), temp_path_(final_path_ + L".tmp") {}
    ~PendingFile() {
        file_.reset();
        if (created_)
            DeleteFileW(temp_path_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool create() {
        file_.reset(CreateFileW(temp_path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        created_ = static_cast<bool>(file_);
        return created_;
    }

    bool write(const std::string& bytes) {
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(bytes.size());
        return !size ||
               (WriteFile(file_.get(), bytes.data(), size, &written, nullptr) && written == size);
    }

    // Closes the file and moves it to its final name; never replaces a file
    // that appeared there meanwhile.
    bool complete() {
        file_.reset();
        if (!MoveFileExW(temp_path_.c_str(), final_path_.c_str(), MOVEFILE_WRITE_THROUGH))
            return false;
        created_ = false;
        return true;
    }

  private:
    std::wstring final_path_, temp_path_;
    unique_hfile file_;
    bool created_ = false;
};

std::wstring header_line(const Recordset& rs) {
    std::wstring line;
    const int count = rs.Field_Count();
    for (int i = 0; i < count; ++i) {
        line += rs.Field_Name(i);
        if (i != count - 1)
            line += L"\t";
    }
    return line + L"\r\n";
}

// The text in the ANSI code page. A character the code page cannot hold is
// written as "&#x" and its Unicode code point in hexadecimal and ";" (an
// emoji as &#x1F600;), never as "?" or a look-alike that would read as a
// different value.
std::string ansi_text(const std::wstring& text) {
    if (auto exact = To_Ansi_Exact(text))
        return *exact;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        const size_t n = pair ? 2 : 1;
        if (auto exact = To_Ansi_Exact(text.substr(i, n))) {
            out += *exact;
        } else {
            const unsigned long code =
                pair ? 0x10000 + ((text[i] - 0xD800ul) << 10) + (text[i + 1] - 0xDC00ul)
                     : static_cast<unsigned long>(text[i]);
            char reference[16];
            std::snprintf(reference, sizeof reference, "&#x%lX;", code);
            out += reference;
        }
        i += n;
    }
    return out;
}

// Text is converted and written in batches of about this many characters,
// so that memory stays flat however long the table is.
constexpr size_t kBatchChars = 64 * 1024;

// The header and every row, converted to the ANSI code page; false when a
// write failed. A row that cannot be read raises AppError.
bool write_rows(Recordset& rs, PendingFile& file, const BackupProgress& progress) {
    const long long count = rs.Record_Count();
    unsigned long long rows = 0;
    std::wstring batch = header_line(rs);
    while (!rs.At_EOF()) {
        rs.Append_Row_Text(batch, L"\t", L"\r\n", L"#NULL#");
        ++rows;
        if (batch.size() >= kBatchChars) {
            if (!file.write(ansi_text(batch)))
                return false;
            batch.clear();
            if (progress)
                progress(rows, count);
        }
    }
    if (!file.write(ansi_text(batch)))
        return false;
    if (progress)
        progress(rows, count);
    return true;
}

struct TableInfo {
    const wchar_t* name;
    const wchar_t* file;
    const wchar_t* stem; // the file name before ".CSV"
    std::wstring select;
};

// The statements are sent exactly as joined: each piece of the ordered ones
// brings a space.
const TableInfo& info(MasterTable table) {
    static const TableInfo tables[] = {
        {L"MSTORI.dbo.MTGIJU", L"MTGIJU10%.CSV", L"MTGIJU10%",
         std::wstring(L"SELECT * From MSTORI.dbo.MTGIJU ") +
             L" ORDER BY GlobalID, MiseID, GijutuID, ShumokuID"},
        {L"MSTORI.dbo.MTTENP", L"MTTENP10%.CSV", L"MTTENP10%",
         std::wstring(L"SELECT * From MSTORI.dbo.MTTENP ") +
             L" ORDER BY GlobalID, MiseID, TenpanFlg, TenpanID"},
        {L"MSTORI.dbo.MTMISE", L"MTMISE10%.CSV", L"MTMISE10%", L"SELECT * From MSTORI.dbo.MTMISE"},
    };
    return tables[static_cast<int>(table)];
}

// The table's rows into path; false when the file could not be written whole.
bool write_table(Connection& cn, MasterTable table, const std::wstring& path,
                 std::optional<AppError>* read_error, const BackupProgress& progress = {}) {
    Recordset rs;
    rs.Set_CursorLocation(CursorLocation::Server);
    rs.Open(info(table).select, cn, CursorType::Static);
    const bool written = Write_CSV(rs, path, read_error, progress);
    rs.Close();
    return written;
}

BackupResult backup_table(Connection& cn, const std::wstring& folder, MasterTable table,
                          const BackupProgress& progress) {
    BackupResult result;
    const std::wstring path = Backup_Generation_Path(folder, table, 0);
    if (File_Exists(path)) {
        result.existed = true;
        return result;
    }
    result.written = write_table(cn, table, path, &result.read_error, progress);
    if (!result.written)
        Show_Message(std::wstring(info(table).file) + L"の作成に失敗しました", L"ゼノワ",
                     MB_OK | MB_ICONERROR);
    return result;
}

} // namespace

bool Write_CSV(Recordset& rs, const std::wstring& path, std::optional<AppError>* read_error,
               const BackupProgress& progress) {
    PendingFile file(path);
    try {
        return file.create() && write_rows(rs, file, progress) && file.complete();
    } catch (const AppError& e) {
        if (read_error)
            *read_error = e;
        return false;
    }
}

BackupResult Backup_Mise(Connection& cn, const std::wstring& folder,
                         const BackupProgress& progress) {
    return backup_table(cn, folder, MasterTable::Mise, progress);
}

BackupResult Backup_Giju(Connection& cn, const std::wstring& folder,
                         const BackupProgress& progress) {
    return backup_table(cn, folder, MasterTable::Giju, progress);
}

BackupResult Backup_Tenp(Connection& cn, const std::wstring& folder,
                         const BackupProgress& progress) {
    return backup_table(cn, folder, MasterTable::Tenp, progress);
}

const wchar_t* Table_Name(MasterTable table) {
    return info(table).name;
}

std::wstring Backup_Generation_Path(const std::wstring& folder, MasterTable table, int generation) {
    if (generation == 0)
        return folder + L"\\" + info(table).file;
    return folder + L"\\" + info(table).stem + L"_" + std::to_wstring(generation) + L".CSV";
}

std::wstring Newest_Backup(const std::wstring& folder, MasterTable table) {
    std::wstring newest;
    for (int n = 0;; ++n) {
        std::wstring path = Backup_Generation_Path(folder, table, n);
        if (!File_Exists(path))
            return newest;
        newest = std::move(path);
    }
}

std::wstring Backup_As_New(Connection& cn, const std::wstring& folder, MasterTable table) {
    int generation = 1;
    while (Path_Exists(Backup_Generation_Path(folder, table, generation)))
        ++generation;
    const std::wstring path = Backup_Generation_Path(folder, table, generation);
    std::optional<AppError> read_error;
    if (write_table(cn, table, path, &read_error))
        return path;
    if (read_error)
        throw *read_error;
    throw AppError(kErrBackupWrite, path.substr(folder.size() + 1) + L"の作成に失敗しました");
}
