#pragma once
// Finding the host installation and reading its ini file (section SALONA).
#include <cstdint>
#include <optional>
#include <string>

// An installation of the host: a root folder on C: and its ini file.
struct InstallRoot {
    const wchar_t* name; // the root folder below C:, which also names it in paths
    const wchar_t* app_dir;
    const wchar_t* ini_name;
    bool ini_has_mise_id; // the TAVN line keeps no shop number in its ini file
};

// Probed top to bottom. The headquarters roots (…H) come first: each one's
// name contains its shop root's, so a search by name must meet them first.
inline constexpr InstallRoot kInstallRoots[] = {
    {L"ZELKH", L"\\ZELKWIN\\", L"ZELK.ini", true},  {L"MORVH", L"\\MORVWin\\", L"MORV.ini", true},
    {L"TAVNH", L"\\MORVWIN\\", L"TAVN.ini", false}, {L"ZELK", L"\\ZELKWIN\\", L"ZELK.ini", true},
    {L"MORV", L"\\MORVWin\\", L"MORV.ini", true},   {L"TAVN", L"\\MORVWIN\\", L"TAVN.ini", false},
};

// "C:\ZELKH" and the like.
std::wstring Root_Folder(const InstallRoot& root);

// The installation start-up found.
struct Install {
    std::wstring Drive;   // "C:"
    std::wstring AppDir;  // "\ZELKWIN\" and the like
    std::wstring IniName; // "ZELK.ini" and the like
    int16_t MiseID = 0;   // the shop's number in the ini file; 0 when it keeps none
};

// The first root of kInstallRoots that exists and whose ini file names the
// MsTori server; nullopt when there is none.
std::optional<Install> Find_Install();
std::wstring Get_IniValue(const Install& install, std::wstring key);
std::wstring Get_IniDir(const Install& install);
int16_t Exist_IniFile(const Install& install);
std::wstring Get_SysDir();
