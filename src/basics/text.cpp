#include "basics/text.h"

#include <windows.h>

#include <cwctype>

std::wstring Lower_Text(std::wstring s) {
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

std::wstring Replace_All(std::wstring s, const std::wstring& what, const std::wstring& with) {
    if (what.empty())
        return s;
    for (size_t at = 0; (at = s.find(what, at)) != std::wstring::npos; at += with.size())
        s.replace(at, what.size(), with);
    return s;
}

std::wstring One_Line(std::wstring text) {
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n' || c == L'\t')
            c = L' ';
    return text;
}

std::string To_Utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}
