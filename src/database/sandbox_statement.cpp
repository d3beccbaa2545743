#include "database/sandbox_statement.h"

#include <cwctype>

namespace {

bool ident_char(wchar_t c) {
    return std::iswalnum(c) || c == L'_';
}

bool same_ignoring_case(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

// Length of ".dbo." or ".sys." at pos, 0 when neither stands there.
size_t schema_at(const std::wstring& s, size_t pos) {
    for (const wchar_t* schema : {L".dbo.", L".sys."}) {
        const std::wstring w(schema);
        if (same_ignoring_case(s.substr(pos, w.size()), w))
            return w.size();
    }
    return 0;
}

} // namespace

std::wstring Adapt_Sandbox_Statement(const std::wstring& sql, const std::wstring& own_db) {
    const std::wstring master = same_ignoring_case(own_db, L"master") ? L"main" : L"master";
    const std::wstring version = L"(SELECT version FROM " + master + L".server_info LIMIT 1)";
    std::wstring out;
    size_t i = 0;
    while (i < sql.size()) {
        // A quoted literal is data, never a name: it goes through as it is.
        if (sql[i] == L'\'') {
            const size_t close = sql.find(L'\'', i + 1);
            const size_t end = close == std::wstring::npos ? sql.size() : close + 1;
            out += sql.substr(i, end - i);
            i = end;
            continue;
        }
        if (same_ignoring_case(sql.substr(i, 9), L"@@version") &&
            (i + 9 == sql.size() || !ident_char(sql[i + 9]))) {
            out += version;
            i += 9;
            continue;
        }
        if (ident_char(sql[i]) && (i == 0 || !ident_char(sql[i - 1]))) {
            size_t end = i;
            while (end < sql.size() && ident_char(sql[end]))
                ++end;
            const std::wstring name = sql.substr(i, end - i);
            const size_t schema = schema_at(sql, end);
            if (schema && end + schema < sql.size() && ident_char(sql[end + schema])) {
                out += (same_ignoring_case(name, own_db) ? L"main" : name) + L".";
                i = end + schema;
                continue;
            }
            out += name;
            i = end;
            continue;
        }
        out += sql[i++];
    }
    return out;
}
