#include "host/install.h"

#include "host/globals.h"
#include "basics/conversions.h"
#include "win32/system.h"

namespace {

constexpr size_t kIniValueBytes = 250;

} // namespace

std::wstring Root_Folder(const InstallRoot& root) {
    return std::wstring(L"C:\\") + root.name;
}

void Find_Install() {
    for (const auto& r : kInstallRoots) {
        if (!Path_Exists(Root_Folder(r)))
            continue;
        G_Drive = L"C:";
        G_AppDir = r.app_dir;
        G_IniName = r.ini_name;
        if (Get_IniValue(L"MsTori").empty())
            continue;
        G_MiseID = r.ini_has_mise_id ? To_Int(Get_IniValue(L"MiseID")) : 0;
        return;
    }
    G_Drive.clear();
}

std::wstring Get_IniValue(std::wstring key) {
    // Worked out afresh on every call: the environment and files may change.
    std::wstring folder = Exist_IniFile() ? Get_IniDir() : Get_SysDir();
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';
    const std::wstring file = folder + G_IniName;
    std::string buffer(kIniValueBytes, ' ');
    buffer.push_back('\0');
    Ini_ReadA("SALONA", To_Ansi(key), std::string(kIniValueBytes, ' '), buffer, To_Ansi(file));
    return Trim_Char(From_Ansi(buffer), L"", L" ");
}

std::wstring Get_IniDir() {
    if (Get_Env(L"SESSIONNAME") == L"Console")
        return G_Drive + G_AppDir;
    const std::wstring user_dir = G_Drive + Get_Env(L"HOMEPATH") + G_AppDir;
    if (File_Exists(user_dir + G_IniName))
        return user_dir;
    return G_Drive + G_AppDir;
}

int16_t Exist_IniFile() {
    return File_Exists(Get_IniDir() + G_IniName) ? kTrue : kFalse;
}

std::wstring Get_SysDir() {
    std::string buffer(261, '\0');
    if (System_DirA(buffer) == 0)
        return L"Error";
    std::wstring left, right;
    Split_Str(Trim_Char(From_Ansi(buffer), L"", L" "), L"\\", left, right, kSplitLast);
    return left;
}
