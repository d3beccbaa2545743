#pragma once
// The database settings of the host ini file and the local site's shop number.
#include "host/install.h"

#include <cstdint>
#include <string>

// The servers of the six host databases, the login, and the shop's number.
struct DBSetting {
    std::wstring SvTori, SvJsho, SvKyak, SvUria, SvLocl, SvHonb;
    std::wstring LoginID, LoginPW;
    int16_t MiseID = 0;
};

// Reads the six server names, reports empty ones in one message box, sets
// the built-in login when all six are present and reads the local site's
// shop number from MSLOCL, which replaces an installation's MiseID of 0.
// Start-up continues in every case.
DBSetting Load_DBSetting(const Install& install);
