#pragma once
// The statement text of a sandbox connection: SQLite files stand in for the
// host's SQL Server databases in the demo and in tests.
#include <string>

// Statement text as it must read on a sandbox connection whose own database
// is own_db: "<a>.dbo.<b>" and "<a>.sys.<b>" lose the schema (and become
// "main.<b>" for the own database), "@@version" reads server_info.
std::wstring Adapt_Sandbox_Statement(const std::wstring& sql, const std::wstring& own_db);
