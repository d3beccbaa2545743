#include "basics/text.h"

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
