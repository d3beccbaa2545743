#pragma once
// Finding the host installation and reading its ini file (section SALONA).
#include <cstdint>
#include <string>

void Find_Install();
std::wstring Get_IniValue(std::wstring key);
std::wstring Get_IniDir();
int16_t Exist_IniFile();
std::wstring Get_SysDir();
