#include "backup/table_backup.h"

#include "basics/error.h"
#include "win32/handles.h"
#include "win32/system.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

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

// Text in the ANSI code page. A character the code page cannot hold is
// written as "&#x" and its Unicode code point in hexadecimal and ";" (an
// emoji as &#x1F600;), never as "?" or a look-alike that would read as a
// different value. Each character is converted once per backup and
// remembered: the ANSI code pages keep no state from one character to the
// next, so a text converts as its characters do, and a table's text holds
// few distinct characters.
class AnsiText {
  public:
    void append(std::string& out, const std::wstring& text) {
        // Room for every character's bytes as the table keeps them; a
        // longer piece makes more.
        size_t at = out.size();
        out.resize(at + text.size() * kKept);
        for (size_t i = 0; i < text.size(); ++i) {
            const Bytes& bytes = known_[text[i]];
            if (bytes.size <= kKept) {
                std::memcpy(out.data() + at, bytes.data, kKept);
                at += bytes.size;
                continue;
            }
            const std::string piece = convert(text, i);
            const size_t room = at + piece.size() + (text.size() - i - 1) * kKept;
            if (room > out.size())
                out.resize(room);
            piece.copy(out.data() + at, piece.size());
            at += piece.size();
        }
        out.resize(at);
    }

  private:
    static constexpr size_t kKept = 4;
    static constexpr unsigned char kUnknown = 0xFF, kNone = 0xFE;
    struct Bytes {
        unsigned char size = kUnknown;
        char data[kKept];
    };

    static bool high_surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

    // The bytes of the character at i that the table does not give yet: a
    // surrogate pair (i then on its second half) or a high surrogate alone
    // (never kept), a character the code page lacks, or one seen first.
    std::string convert(const std::wstring& text, size_t& i) {
        const wchar_t c = text[i];
        Bytes& bytes = known_[c];
        if (bytes.size == kNone)
            return reference(c);
        const bool pair = high_surrogate(c) && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        const unsigned long code =
            pair ? 0x10000 + ((c - 0xD800ul) << 10) + (text[i + 1] - 0xDC00ul) : c;
        const auto exact = To_Ansi_Exact(text.substr(i, pair ? 2 : 1));
        if (pair)
            ++i;
        if (high_surrogate(c))
            return exact ? *exact : reference(code);
        if (!exact) {
            bytes.size = kNone;
            return reference(code);
        }
        if (exact->size() <= kKept) {
            exact->copy(bytes.data, exact->size());
            bytes.size = static_cast<unsigned char>(exact->size());
        }
        return *exact;
    }

    static std::string reference(unsigned long code) {
        char text[16];
        std::snprintf(text, sizeof text, "&#x%lX;", code);
        return text;
    }

    std::vector<Bytes> known_ = std::vector<Bytes>(0x10000);
};

// Text is converted and written in batches of about this many characters,
// so that memory stays flat however long the table is.
constexpr size_t kBatchChars = 64 * 1024;

// The header and every row, converted to the ANSI code page; false when a
// write failed. A row that cannot be read raises AppError.
bool write_rows(Recordset& rs, PendingFile& file, const BackupProgress& progress) {
    const long long count = rs.Record_Count();
    unsigned long long rows = 0;
    AnsiText ansi;
    std::string bytes;
    const auto write = [&](const std::wstring& text) {
        bytes.clear();
        ansi.append(bytes, text);
        return file.write(bytes);
    };
    std::wstring batch = header_line(rs);
    while (!rs.At_EOF()) {
        rs.Append_Row_Text(batch, L"\t", L"\r\n", L"#NULL#");
        ++rows;
        if (batch.size() >= kBatchChars) {
            if (!write(batch))
                return false;
            batch.clear();
            if (progress)
                progress(rows, count);
        }
    }
    if (!write(batch))
        return false;
    if (progress)
        progress(rows, count);
    return true;
}

// The highest generation of the table in the folder, finished or not (a
// ".tmp" left by a killed program counts), so that a new one never takes the
// name of an older file.
int highest_generation(const std::wstring& folder, MasterTable table) {
    const std::wstring stem = Table_Info(table).stem + L"_";
    WIN32_FIND_DATAW found{};
    unique_hfind search(FindFirstFileW((folder + L"\\" + stem + L"*").c_str(), &found));
    int highest = 0;
    for (bool more = static_cast<bool>(search); more; more = FindNextFileW(search.get(), &found)) {
        wchar_t* end = nullptr;
        const long n = std::wcstol(found.cFileName + stem.size(), &end, 10);
        if (n > highest && n < 1000000 && _wcsnicmp(end, L".CSV", 4) == 0)
            highest = static_cast<int>(n);
    }
    return highest;
}

} // namespace

BackupResult Backup_Table(Connection& cn, const std::wstring& folder, MasterTable table,
                          const BackupProgress& progress) {
    BackupResult result;
    // Whatever stands under the first backup's name (hidden, or a folder)
    // keeps it: the first backup is never rewritten.
    result.first = GetFileAttributesW((folder + L"\\" + Table_Info(table).file).c_str()) ==
                   INVALID_FILE_ATTRIBUTES;
    result.file = Backup_File_Name(table, result.first ? 0 : highest_generation(folder, table) + 1);
    Recordset rs;
    rs.Set_CursorLocation(CursorLocation::Server);
    rs.Open(Table_Info(table).select, cn, CursorType::Static);
    result.written =
        Write_CSV(rs, folder + L"\\" + result.file, &result.read_error, progress, &result.seal);
    rs.Close();
    return result;
}

namespace {

BackupResult backup_shown(Connection& cn, const std::wstring& folder, MasterTable table,
                          const BackupProgress& progress) {
    BackupResult result = Backup_Table(cn, folder, table, progress);
    if (!result.written)
        Show_Message(result.file + L"の作成に失敗しました", L"ゼノワ", MB_OK | MB_ICONERROR);
    return result;
}

} // namespace

bool Write_CSV(Recordset& rs, const std::wstring& path, std::optional<AppError>* read_error,
               const BackupProgress& progress, FileSeal* seal) {
    PendingFile file(path);
    try {
        if (!file.create() || !write_rows(rs, file, progress) || !file.complete())
            return false;
    } catch (const AppError& e) {
        if (read_error)
            *read_error = e;
        return false;
    }
    if (seal)
        *seal = file.seal();
    return true;
}

BackupResult Backup_Mise(Connection& cn, const std::wstring& folder,
                         const BackupProgress& progress) {
    return backup_shown(cn, folder, MasterTable::Mise, progress);
}

BackupResult Backup_Giju(Connection& cn, const std::wstring& folder,
                         const BackupProgress& progress) {
    return backup_shown(cn, folder, MasterTable::Giju, progress);
}

BackupResult Backup_Tenp(Connection& cn, const std::wstring& folder,
                         const BackupProgress& progress) {
    return backup_shown(cn, folder, MasterTable::Tenp, progress);
}

std::wstring Backup_File_Name(MasterTable table, int generation) {
    if (generation == 0)
        return Table_Info(table).file;
    return Table_Info(table).stem + L"_" + std::to_wstring(generation) + L".CSV";
}
