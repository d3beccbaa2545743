#pragma once
// The tax-change jobs: each changes its table for the shop G_MiseID with two
// UPDATE statements on G_CN, one for rows already stamped with the processing
// date and one that stamps the others (SaisyuKosinFlg 2). Rows marked 9 are
// never touched. Failures go to the caller; nothing is caught here.
#include "common/platform.h"

#include <string>

// Runs one statement; any rows it returns are released unread.
void Exec_SQL(Connection& cn, const std::wstring& sql);

// Technique menus (MTGIJU) to the category G_GijuSel.
void GijuJob(const std::wstring& date);
// Retail products (MTTENP) to the category G_TenSel.
void TenJob(const std::wstring& date);
// Closes slip correction before the processing date on the shop row.
void MiseJob2(const std::wstring& date);
// Writes the rounding unit G_MaruTaniSel and method G_MaruFlgSel to the shop row.
void MiseJob(const std::wstring& date);
