#pragma once
// The inside of a connection, shared by the ODBC client (odbc_client.cpp)
// and the opening of a sandbox connection (sandbox.cpp).
#include "common/odbc_handles.h"
#include "common/platform.h"

#include <string>
#include <vector>

// Texts masked out of every error text: the password and the driver options.
using Secrets = std::vector<std::wstring>;

// Raises the handle's diagnostics as AppError unless r is a success or
// SQL_NO_DATA.
void Check_Odbc(SQLRETURN r, SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets = {});

std::wstring Lower_Text(std::wstring s);
std::wstring Replace_All(std::wstring s, const std::wstring& what, const std::wstring& with);
// An environment variable's value, or fallback when it is empty.
std::wstring Env_Or(const wchar_t* name, const wchar_t* fallback);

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

    // A statement on the open connection, owned by owner.
    SQLHSTMT new_statement(unique_hstmt& owner);
    void run(SQLHSTMT stmt, const std::wstring& text);
    void connect(const std::wstring& odbc_string);
    // The driver gives up the connection; the server rolls back whatever
    // it still holds open for it.
    void disconnect();
    void execute_direct(const std::wstring& text);
};

// Opens the sandbox file of server S and database D, <folder>/<S>/<d>.sqlite,
// with the other files of that folder attached and the logins table
// honoured.
void Open_Sandbox(Connection::Impl& c, const std::wstring& folder, const ConnectionParts& parts);
