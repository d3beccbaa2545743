#pragma once
// Small text and environment helpers of the database client.
#include <string>

std::wstring Lower_Text(std::wstring s);
std::wstring Replace_All(std::wstring s, const std::wstring& what, const std::wstring& with);
// An environment variable's value, or fallback when it is empty.
std::wstring Env_Or(const wchar_t* name, const wchar_t* fallback);
