#pragma once
// ODBC diagnostics as the tool's one error type.
#include "basics/error.h"

#include <windows.h>

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

// Texts masked out of every error text: the password and the driver options.
using Secrets = std::vector<std::wstring>;

// The error of a failed call: native number of the first diagnostic record
// (kErrDriver when it has none) and every record's SQLSTATE and message,
// with the secrets masked wherever a driver might echo them. Call it before
// anything else is called on the handle: every ODBC call clears them.
AppError Diag_Error(SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets);

[[noreturn]] void Throw_Diag(SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets);

// Raises the handle's diagnostics as AppError unless r is a success or
// SQL_NO_DATA.
void Check_Odbc(SQLRETURN r, SQLSMALLINT type, SQLHANDLE handle, const Secrets& secrets = {});
