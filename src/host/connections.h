#pragma once
// Every database connection of the tool: database kinds, the connection
// string, opening and closing, and the main connection.
#include "database/connection.h"
#include "host/settings.h"

#include <cstdint>
#include <memory>
#include <string>

// Kinds 0-5 name the host databases, 1000-1005 the Master database on the
// same servers; any other kind gives two empty texts.
void Get_DBName(const DBSetting& setting, long kind, std::wstring& db_name,
                std::wstring& server_name);
std::wstring Make_CNString(const DBSetting& setting, long kind);

// The connection cn holds; raises kErrNoObject when it holds none (a main
// connection that could not even be made).
Connection& Connection_Of(const std::unique_ptr<Connection>& cn);

// -1 when the connection opened, otherwise the number of the error the open
// raised (never -1 or 0). The connection stays in cn, unopened, on failure.
long Open_CN(const DBSetting& setting, long kind, std::unique_ptr<Connection>& cn);
// Closes the connection and empties cn; never raises.
void Close_CN(std::unique_ptr<Connection>& cn) noexcept;

// The main connection, on kind 2 (MSKYAK): failed is 0 when it
// opened and -1 when not.
void L_Start_CN(const DBSetting& setting, std::unique_ptr<Connection>& cn, int16_t& failed);
void L_End_CN(std::unique_ptr<Connection>& cn) noexcept;
