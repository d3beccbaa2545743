#include "backup/backup_dir.h"

#include "common/error.h"
#include "common/globals.h"
#include "common/helpers.h"

namespace {

struct Root {
    const wchar_t* marker;
    const wchar_t* folder;
};

// Each line's headquarters marker contains the shop marker, so it comes first.
constexpr Root kRoots[] = {
    {L"ZELKH", L"C:\\ZELKH\\TMP"}, {L"MORVH", L"C:\\MORVH\\TMP"}, {L"TAVNH", L"C:\\TAVNH\\TMP"},
    {L"ZELK", L"C:\\ZELK\\TMP"},   {L"MORV", L"C:\\MORV\\TMP"},   {L"TAVN", L"C:\\TAVN\\TMP"},
};

Connection& main_connection() {
    if (!G_CN)
        throw AppError(kErrNoObject, L"オブジェクト変数が設定されていません。");
    return *G_CN;
}

bool contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// A field of the first row (an empty name: the first field) as trimmed text;
// empty when there is no row.
std::wstring first_row_text(Recordset& rs, const std::wstring& sql, const std::wstring& field) {
    rs.Open(sql, main_connection(), CursorType::ForwardOnly);
    std::wstring text;
    if (!(rs.At_BOF() && rs.At_EOF()))
        text = Cut_ByteLen(field.empty() ? rs.Field(0) : rs.Field(field), 0, kFalse);
    rs.Close();
    return text;
}

// The path of mskyak's data file, from the catalogue the server version has.
std::wstring data_file_path() {
    Recordset rs;
    rs.Set_CursorLocation(CursorLocation::Client);
    const std::wstring version = first_row_text(rs, L"select @@version", L"");
    if (contains(version, L"2005") || contains(version, L"2000"))
        return first_row_text(rs, L"select * FROM master.dbo.sysdatabases  where name = 'mskyak' ",
                              L"filename");
    return first_row_text(rs, L"select * FROM mskyak.sys.database_files", L"physical_name");
}

} // namespace

std::wstring Get_BackupDir() {
    const std::wstring path = data_file_path();
    for (const Root& root : kRoots)
        if (contains(path, root.marker) && Folder_Exists(root.folder))
            return root.folder;
    for (const Root& root : kRoots)
        if (Folder_Exists(root.folder))
            return root.folder;
    return L"";
}
