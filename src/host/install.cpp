#include "host/install.h"

#include "host/conversions.h"
#include "win32/system.h"

namespace {

constexpr size_t kIniValueBytes = 250;

} // namespace

std::wstring Root_Folder(const InstallRoot& root) {
    return std::wstring(L"C:\\") + root.name;
}

std::optional<Install> Find_Install() {
    for (const auto& r : kInstallRoots) {
        if (!Path_Exists(Root_Folder(r)))
            continue;
        Install install{L"C:", r.app_dir, r.ini_name, 0};
        if (Get_IniValue(install, L"MsTori").empty())
            continue;
        install.MiseID = r.ini_has_mise_id ? To_Int(Get_IniValue(install, L"MiseID")) : 0;
        return install;
    }
    return std::nullopt;
}

std::wstring Get_IniValue(const Install& install, std::wstring key) {
    // Worked out afresh on every call: the environment and files may change.
    std::wstring folder = Exist_IniFile(install) ? Get_IniDir(install) : Get_SysDir();
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';
    const std::wstring file = folder + install.IniName;
    std::string buffer(kIniValueBytes, ' ');
    buffer.push_back('\0');
    Ini_ReadA("SALONA", To_Ansi(key), std::string(kIniValueBytes, ' '), buffer, To_Ansi(file));
    return Trim_Char(From_Ansi(buffer), L"", L" ");
}

std::wstring Get_IniDir(const Install& install) {
    if (Get_Env(L"SESSIONNAME") == L"Console")
        return install.Drive + install.AppDir;
    const std::wstring user_dir = install.Drive + Get_Env(L"HOMEPATH") + install.AppDir;
    if (File_Exists(user_dir + install.IniName))
        return user_dir;
    return install.Drive + install.AppDir;
}

int16_t Exist_IniFile(const Install& install) {
    return File_Exists(Get_IniDir(install) + install.IniName) ? kTrue : kFalse;
}

std::wstring Get_SysDir() {
    std::string buffer(261, '\0');
    if (System_DirA(buffer) == 0)
        return L"Error";
    std::wstring left, right;
    Split_Str(Trim_Char(From_Ansi(buffer), L"", L" "), L"\\", left, right, kSplitLast);
    return left;
}
