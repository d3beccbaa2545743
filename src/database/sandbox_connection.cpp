#include "database/sandbox_connection.h"

#include "basics/text.h"
#include "win32/system.h"

#include <windows.h>

namespace {

std::wstring sql_quote(const std::wstring& s) {
    return L"'" + Replace_All(s, L"'", L"''") + L"'";
}

void attach_neighbours(Connection::Impl& c, const std::wstring& server_dir) {
    WIN32_FIND_DATAW found;
    unique_hfind search(FindFirstFileW((server_dir + L"/*.sqlite").c_str(), &found));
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
