#include "support/sandbox.h"

#include "common/odbc_handles.h"

#include <windows.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cwchar>
#include <random>
#include <stdexcept>

namespace {

[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE h, const std::wstring& what) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    SQLGetDiagRecW(type, h, 1, state, &native, message, 1024, &length);
    throw std::runtime_error("sandbox: " + Utf8(what) + ": [" +
                             Utf8(reinterpret_cast<wchar_t*>(state)) + "] " +
                             Utf8(reinterpret_cast<wchar_t*>(message)));
}

void check(SQLRETURN r, SQLSMALLINT type, SQLHANDLE h, const std::wstring& what) {
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO && r != SQL_NO_DATA)
        fail(type, h, what);
}

// One open SQLite file, created when missing.
struct SqliteFile {
    unique_henv env;
    unique_hdbc dbc;

    explicit SqliteFile(const std::wstring& file) {
        SQLHENV e = SQL_NULL_HENV;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e);
        env.reset(e);
        SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLHDBC d = SQL_NULL_HDBC;
        SQLAllocHandle(SQL_HANDLE_DBC, e, &d);
        const std::wstring text = L"DRIVER={SQLite3};Database=" + file + L";StepAPI=1";
        SQLSMALLINT out = 0;
        const SQLRETURN r = SQLDriverConnectW(d, nullptr, Sql_Text(text), SQL_NTS, nullptr, 0, &out,
                                              SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(r)) {
            try {
                fail(SQL_HANDLE_DBC, d, text);
            } catch (...) {
                SQLFreeHandle(SQL_HANDLE_DBC, d);
                throw;
            }
        }
        dbc.reset(d);
    }

    unique_hstmt statement(const std::wstring& sql) {
        SQLHSTMT s = SQL_NULL_HSTMT;
        check(SQLAllocHandle(SQL_HANDLE_STMT, dbc.get(), &s), SQL_HANDLE_DBC, dbc.get(), sql);
        unique_hstmt owner(s);
        check(SQLExecDirectW(s, Sql_Text(sql), SQL_NTS), SQL_HANDLE_STMT, s, sql);
        return owner;
    }
};

// Splits at ";" outside quotes; empty pieces are dropped.
std::vector<std::wstring> split_statements(const std::wstring& sql) {
    std::vector<std::wstring> out;
    std::wstring current;
    wchar_t quote = 0;
    for (wchar_t c : sql) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == L'\'' || c == L'"') {
            quote = c;
        } else if (c == L';') {
            out.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    out.push_back(current);
    std::erase_if(out, [](const std::wstring& s) {
        return s.find_first_not_of(L" \t\r\n") == std::wstring::npos;
    });
    return out;
}

// A new folder of its own. Wine numbers processes per prefix, so test runs
// in other prefixes share process ids: the name is random, and a folder
// that already exists is never taken over.
std::wstring new_folder() {
    static std::mt19937_64 random{std::random_device{}() ^ static_cast<uint64_t>(GetTickCount64()) ^
                                  GetCurrentProcessId()};
    for (;;) {
        wchar_t name[64];
        swprintf(name, std::size(name), L"/tmp/zenowa-sandbox-%016llx",
                 static_cast<unsigned long long>(random()));
        if (CreateDirectoryW(name, nullptr))
            return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("sandbox: cannot create a folder under /tmp");
    }
}

} // namespace

SandboxDir::SandboxDir() : path_(new_folder()), env_(L"ZENOWA_SANDBOX", path_) {}

SandboxDir::~SandboxDir() {
    Remove_Tree(path_);
}

std::wstring SandboxDir::file(const std::wstring& server, const std::wstring& db) const {
    return path_ + L"/" + server + L"/" + db + L".sqlite";
}

void SandboxDir::run(const std::wstring& server, const std::wstring& db, const std::wstring& sql) {
    CreateDirectoryW((path_ + L"/" + server).c_str(), nullptr);
    SqliteFile f(file(server, db));
    for (const auto& statement : split_statements(sql))
        f.statement(statement);
}

Rows SandboxDir::rows(const std::wstring& server, const std::wstring& db, const std::wstring& sql) {
    SqliteFile f(file(server, db));
    auto stmt = f.statement(sql);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt.get(), &columns);
    Rows out;
    for (;;) {
        const SQLRETURN r = SQLFetch(stmt.get());
        if (r == SQL_NO_DATA)
            break;
        check(r, SQL_HANDLE_STMT, stmt.get(), sql);
        std::wstring row;
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
            wchar_t text[4096] = {};
            SQLLEN indicator = 0;
            check(SQLGetData(stmt.get(), i, SQL_C_WCHAR, text, sizeof text, &indicator),
                  SQL_HANDLE_STMT, stmt.get(), sql);
            if (i > 1)
                row += L"|";
            row += indicator == SQL_NULL_DATA ? L"<null>" : text;
        }
        out.push_back(row);
    }
    return out;
}

void SandboxDir::add_master(const std::wstring& server) {
    run(server, L"master",
        L"CREATE TABLE logins(name TEXT, password TEXT);"
        L"INSERT INTO logins VALUES ('KNGJ-EVE-TUFRBA', 'HVD629');"
        L"CREATE TABLE server_info(version TEXT);"
        L"INSERT INTO server_info VALUES ('Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 (X64)');");
}

void SandboxDir::add_main_server(const std::wstring& server) {
    add_master(server);
    run(server, L"mskyak", L"CREATE TABLE MKKYAK(KyakID INTEGER)");
}
