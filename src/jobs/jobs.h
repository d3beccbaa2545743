#pragma once
// The tax-change jobs: each changes its table for one shop with two UPDATE
// statements on the connection, one for rows already stamped with the
// processing date and one that stamps the others (SaisyuKosinFlg 2). Rows
// marked 9 are never touched. Failures go to the caller; nothing is caught
// here.
#include "common/platform.h"

#include <cstdint>
#include <string>

// Runs one statement; any rows it returns are released unread.
void Exec_SQL(Connection& cn, const std::wstring& sql);

// Technique menus (MTGIJU) of the shop to the tax category.
void GijuJob(Connection& cn, int16_t shop, int16_t category, const std::wstring& date);
// Retail products (MTTENP) of the shop to the tax category.
void TenJob(Connection& cn, int16_t shop, int16_t category, const std::wstring& date);
// Closes slip correction before the processing date on the shop row.
void MiseJob2(Connection& cn, int16_t shop, const std::wstring& date);
// Writes the rounding unit and method of exclusive tax to the shop row.
void MiseJob(Connection& cn, int16_t shop, int16_t unit, int16_t method, const std::wstring& date);
