#pragma once
// Opening a sandbox connection: SQLite files standing in for the host's SQL
// Server databases in the demo and in tests (ZENOWA_SANDBOX names the folder).
#include "database/odbc_connection.h"

#include <string>

// Opens the sandbox file of server S and database D, <folder>/<S>/<d>.sqlite,
// with the other files of that folder attached and the logins table
// honoured.
void Open_Sandbox(Connection::Impl& c, const std::wstring& folder, const ConnectionParts& parts);
