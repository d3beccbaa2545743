#pragma once
// The database settings of the host ini file and the local site's shop number.

// Reads the six server names, reports empty ones in one message box, sets
// the built-in login when all six are present and reads G_LoclMiseID from
// MSLOCL, which replaces a G_MiseID of 0. Start-up continues in every case.
void Load_DBSetting();
