#pragma once
// The inside of a connection: its ODBC handle and the calls on it that the
// connection, its transactions, its recordsets and the opening of a sandbox
// connection share.
#include "database/odbc_diagnostics.h"
#include "win32/handles.h"
#include "database/connection.h"

#include <atomic>
#include <mutex>
#include <string>

// The attributes of an ADO-form connection string.
struct ConnectionParts {
    std::wstring server, uid, pwd, database;
};

struct Connection::Impl {
    std::wstring connection_string;
    long connection_timeout = 15;
    long command_timeout = 30;
    unique_hdbc dbc;
    bool open = false;
    bool in_transaction = false;
    Secrets secrets; // masked out of every error text
    bool sandbox = false;
    std::wstring own_db; // lower-case database name on a sandbox connection
    // Set by Cancel from another thread; the statement that run() has on the
    // way, for SQLCancel.
    std::atomic<bool> cancelled{false};
    std::mutex running_mutex;
    SQLHSTMT running = SQL_NULL_HSTMT;

    // Raises once the connection was cancelled.
    void check_cancelled() const;

    // A statement on the open connection, owned by owner.
    SQLHSTMT new_statement(unique_hstmt& owner);
    // Runs text on stmt, where Cancel can reach it meanwhile.
    void run(SQLHSTMT stmt, const std::wstring& text);
    void connect(const std::wstring& odbc_string);
    // The driver gives up the connection; the server rolls back whatever
    // it still holds open for it.
    void disconnect();
    void execute_direct(const std::wstring& text);
};

// The cast the W functions need for texts.
inline SQLWCHAR* Sql_Text(const std::wstring& s) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<wchar_t*>(s.c_str()));
}
