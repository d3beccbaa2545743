// Benchmark driver (not a test): the backup query of MSTORI.dbo.MTGIJU on
// the sandbox server BENCH through the sandbox's driver, every row fetched,
// no column bound and no value read; prints the seconds from the query to
// its last row. This is what the driver costs any reader of these rows
// before a single value is read.
#include "basics/text.h"
#include "host/master_tables.h"
#include "win32/handles.h"
#include "win32/system.h"

#include <sqlext.h>

#include <chrono>
#include <cstdio>

namespace {

bool ok(SQLRETURN r, const char* what) {
    if (!SQL_SUCCEEDED(r))
        std::fprintf(stderr, "%s failed\n", what);
    return SQL_SUCCEEDED(r);
}

} // namespace

int wmain(int argc, wchar_t**) {
    if (argc != 1 || Get_Env(L"ZENOWA_SANDBOX").empty()) {
        std::fprintf(stderr, "usage: ZENOWA_SANDBOX=FOLDER driver_fetch\n");
        return 2;
    }
    // The sandbox's connection as the tool opens it, on MSTORI itself.
    std::wstring text = L"DRIVER={" + Env_Or(L"ZENOWA_SANDBOX_DRIVER", L"SQLite3") +
                        L"};Database=" + Get_Env(L"ZENOWA_SANDBOX") +
                        L"/BENCH/mstori.sqlite;NoCreat=1;StepAPI=1";
    std::wstring query = Replace_All(Table_Info(MasterTable::Giju).select, L"MSTORI.dbo.", L"");
    SQLHANDLE h = SQL_NULL_HANDLE;
    if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h), "environment"))
        return 1;
    unique_henv env(h);
    SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, env.get(), &h), "connection"))
        return 1;
    unique_hdbc dbc(h);
    if (!ok(SQLDriverConnectW(dbc.get(), nullptr, reinterpret_cast<SQLWCHAR*>(text.data()), SQL_NTS,
                              nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
            "connect") ||
        !ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc.get(), &h), "statement"))
        return 1;
    unique_hstmt stmt(h);
    const auto start = std::chrono::steady_clock::now();
    if (!ok(SQLExecDirectW(stmt.get(), reinterpret_cast<SQLWCHAR*>(query.data()), SQL_NTS),
            "query"))
        return 1;
    SQLRETURN r;
    while ((r = SQLFetch(stmt.get())) != SQL_NO_DATA)
        if (!ok(r, "fetch"))
            return 1;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    return 0;
}
