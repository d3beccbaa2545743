#include "backup/backup_dir.h"

#include "host/conversions.h"
#include "host/install.h"
#include "database/recordset.h"
#include "win32/system.h"

namespace {

std::wstring tmp_folder(const InstallRoot& root) {
    return Root_Folder(root) + L"\\TMP";
}

bool contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// A field of the first row (an empty name: the first field) as trimmed text;
// empty when there is no row.
std::wstring first_row_text(Connection& cn, Recordset& rs, const std::wstring& sql,
                            const std::wstring& field) {
    rs.Open(sql, cn, CursorType::ForwardOnly);
    std::wstring text;
    if (!(rs.At_BOF() && rs.At_EOF()))
        text = Cut_ByteLen(field.empty() ? rs.Field(0) : rs.Field(field), 0, kFalse);
    rs.Close();
    return text;
}

// The path of mskyak's data file, from the catalogue the server version has.
std::wstring data_file_path(Connection& cn) {
    Recordset rs;
    rs.Set_CursorLocation(CursorLocation::Client);
    const std::wstring version = first_row_text(cn, rs, L"select @@version", L"");
    if (contains(version, L"2005") || contains(version, L"2000"))
        return first_row_text(
            cn, rs, L"select * FROM master.dbo.sysdatabases  where name = 'mskyak' ", L"filename");
    return first_row_text(cn, rs, L"select * FROM mskyak.sys.database_files", L"physical_name");
}

} // namespace

std::wstring Get_BackupDir(Connection& cn) {
    const std::wstring path = data_file_path(cn);
    for (const InstallRoot& root : kInstallRoots)
        if (contains(path, root.name) && Folder_Exists(tmp_folder(root)))
            return tmp_folder(root);
    for (const InstallRoot& root : kInstallRoots)
        if (Folder_Exists(tmp_folder(root)))
            return tmp_folder(root);
    return L"";
}
