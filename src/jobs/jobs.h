#pragma once
// The tax-change jobs: each changes its table for one shop with two UPDATE
// statements on the connection, one for rows already stamped with the
// processing date and one that stamps the others (SaisyuKosinFlg 2). Rows
// marked 9 are never touched. Each returns the rows its statements changed,
// as the driver counts them. Failures go to the caller; nothing is caught
// here.
#include "database/connection.h"

#include <cstdint>
#include <string>

// Runs one statement; any rows it returns are released unread. Returns the
// rows it changed (0 when the driver does not tell).
size_t Exec_SQL(Connection& cn, const std::wstring& sql);

// Technique menus (MTGIJU) of the shop to the tax category.
size_t GijuJob(Connection& cn, int16_t shop, int16_t category, const std::wstring& date);
// Retail products (MTTENP) of the shop to the tax category.
size_t TenJob(Connection& cn, int16_t shop, int16_t category, const std::wstring& date);
// Closes slip correction before the processing date on the shop row.
size_t MiseJob2(Connection& cn, int16_t shop, const std::wstring& date);
// Writes the rounding unit and method of exclusive tax to the shop row.
size_t MiseJob(Connection& cn, int16_t shop, int16_t unit, int16_t method,
               const std::wstring& date);
