#pragma once
// Owners of ODBC handles, and the cast the W functions need for texts.
#include "common/handles.h"

#include <windows.h>

#include <sql.h>
#include <sqlext.h>

#include <string>

inline void Free_Env(SQLHENV h) {
    SQLFreeHandle(SQL_HANDLE_ENV, h);
}
inline void Free_Dbc(SQLHDBC h) {
    // Drivers refuse to disconnect inside a transaction, which would leave it
    // open with its locks: what was not committed is given up first.
    SQLEndTran(SQL_HANDLE_DBC, h, SQL_ROLLBACK);
    SQLDisconnect(h);
    SQLFreeHandle(SQL_HANDLE_DBC, h);
}
inline void Free_Stmt(SQLHSTMT h) {
    SQLFreeHandle(SQL_HANDLE_STMT, h);
}

using unique_henv = unique_handle<SQLHENV, &Free_Env>;
using unique_hdbc = unique_handle<SQLHDBC, &Free_Dbc>;
using unique_hstmt = unique_handle<SQLHSTMT, &Free_Stmt>;

inline SQLWCHAR* Sql_Text(const std::wstring& s) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<wchar_t*>(s.c_str()));
}
