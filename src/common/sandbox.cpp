#include "common/sandbox.h"

#include "common/error.h"
#include "common/odbc_connection.h"

#include <windows.h>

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

// ---- opening a sandbox connection ---------------------------------------

namespace {

std::wstring sql_quote(const std::wstring& s) {
    return L"'" + Replace_All(s, L"'", L"''") + L"'";
}

void attach_neighbours(Connection::Impl& c, const std::wstring& server_dir) {
    WIN32_FIND_DATAW found;
    const HANDLE first = FindFirstFileW((server_dir + L"/*.sqlite").c_str(), &found);
    unique_handle<HANDLE, &FindClose> search(first == INVALID_HANDLE_VALUE ? nullptr : first);
    if (!search)
        return;
    do {
        const std::wstring name = found.cFileName;
        const std::wstring base = Lower_Text(name.substr(0, name.size() - 7));
        if (base != c.own_db)
            c.execute_direct(L"ATTACH DATABASE " + sql_quote(server_dir + L"/" + name) + L" AS \"" +
                             base + L"\"");
    } while (FindNextFileW(search.get(), &found));
}

// The count(*) of a query; a failure raises.
SQLINTEGER count_of(Connection::Impl& c, const std::wstring& text) {
    unique_hstmt stmt;
    SQLHSTMT h = c.new_statement(stmt);
    c.run(h, text);
    Check_Odbc(SQLFetch(h), SQL_HANDLE_STMT, h, c.secrets);
    SQLINTEGER count = 0;
    SQLLEN indicator = 0;
    Check_Odbc(SQLGetData(h, 1, SQL_C_SLONG, &count, 0, &indicator), SQL_HANDLE_STMT, h, c.secrets);
    return count;
}

void check_login(Connection::Impl& c, const ConnectionParts& parts) {
    const std::wstring master = c.own_db == L"master" ? L"main" : L"master";
    if (!count_of(c, L"SELECT count(*) FROM " + master +
                         L".sqlite_master WHERE type = 'table' AND name = 'logins'"))
        return;
    if (!count_of(c, L"SELECT count(*) FROM " + master + L".logins WHERE name = " +
                         sql_quote(parts.uid) + L" AND password = " + sql_quote(parts.pwd)))
        throw AppError(kErrLoginFailed,
                       L"[28000] ユーザー '" + parts.uid + L"' はログインできませんでした。",
                       L"28000");
}

} // namespace

void Open_Sandbox(Connection::Impl& c, const std::wstring& folder, const ConnectionParts& parts) {
    c.own_db = Lower_Text(parts.database);
    const std::wstring server_dir = folder + L"/" + parts.server;
    const std::wstring file = server_dir + L"/" + c.own_db + L".sqlite";
    c.connect(L"DRIVER={" + Env_Or(L"ZENOWA_SANDBOX_DRIVER", L"SQLite3") + L"};Database=" + file +
              L";NoCreat=1;StepAPI=1;Timeout=" + std::to_wstring(c.connection_timeout * 1000));
    try {
        attach_neighbours(c, server_dir);
        // A server without master.sqlite has no logins to honour.
        if (c.own_db == L"master" || File_Exists(server_dir + L"/master.sqlite"))
            check_login(c, parts);
    } catch (...) {
        c.disconnect();
        throw;
    }
}
