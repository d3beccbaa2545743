#pragma once
// Small text helpers: letter case and replacing.
#include <string>

std::wstring Lower_Text(std::wstring s);
std::wstring Replace_All(std::wstring s, const std::wstring& what, const std::wstring& with);
