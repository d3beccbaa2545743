#pragma once
// What start-up needs from the databases: whether this is the headquarters,
// and the shop's processing date and rounding of exclusive tax.
#include "common/platform.h"

#include <cstdint>
#include <memory>

// -1 when the headquarters table can be read on cn, 0 otherwise (any failure).
int16_t Check_Honbu(std::unique_ptr<Connection>& cn);
// Reads the shop row of G_MiseID into G_SyoriDate, G_MaruTaniSel and
// G_MaruFlgSel; no row leaves them as they are. Failures go to the caller.
void Get_Mise();
