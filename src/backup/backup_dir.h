#pragma once
// Where the backups go: the TMP folder of the installation root named in the
// path of mskyak's data file, else the first TMP folder that exists.
#include <string>

#include "database/connection.h"

// One of "C:\ZELKH\TMP" ... "C:\TAVN\TMP", or empty when none exists. Asks
// the server on cn; a refused query goes to the caller.
std::wstring Get_BackupDir(Connection& cn);
