#pragma once
// Small text helpers: letter case, replacing, one line, and UTF-8.
#include <string>

std::wstring Lower_Text(std::wstring s);
std::wstring Replace_All(std::wstring s, const std::wstring& what, const std::wstring& with);
// The text on one line: every CR, LF and TAB becomes a space, so a CR LF
// becomes two.
std::wstring One_Line(std::wstring text);
// The text in UTF-8.
std::string To_Utf8(const std::wstring& text);
