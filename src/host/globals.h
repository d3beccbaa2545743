#pragma once
// The tool's module-level state, in one place. Everything starts empty or 0;
// Reset_Globals puts it back (tests call it between cases).
#include "database/connection.h"

#include <cstdint>
#include <memory>
#include <string>

inline std::unique_ptr<Connection> G_CN; // main connection; empty when not made

inline std::wstring G_Drive;   // "C:" once an installation was found
inline std::wstring G_AppDir;  // "\ZELKWIN\" and the like
inline std::wstring G_IniName; // "ZELK.ini" and the like
inline int16_t G_MiseID = 0;   // the shop's number

inline std::wstring G_SvTori, G_SvJsho, G_SvKyak, G_SvUria, G_SvLocl, G_SvHonb;
inline std::wstring G_LoginID, G_LoginPW;
// MSLOCL's shop number as start-up read it, -1 when none was read. Nothing
// reads it later (start-up uses the number it read for a G_MiseID of 0); it
// stays as the record of what the local site holds.
inline int16_t G_LoclMiseID = 0;

inline int16_t G_HonbuFlg = 0;
inline std::wstring G_SyoriDate; // "yyyy/mm/dd", empty when not read

inline int16_t G_GijuSel = 0, G_TenSel = 0;         // kNoChoice or a tax category
inline int16_t G_MaruTaniSel = 0, G_MaruFlgSel = 0; // rounding unit and method
inline int16_t G_EventLock = 0;

inline std::wstring G_BackupDir;

inline void Reset_Globals() {
    G_CN.reset();
    G_Drive.clear();
    G_AppDir.clear();
    G_IniName.clear();
    G_MiseID = 0;
    for (auto* s : {&G_SvTori, &G_SvJsho, &G_SvKyak, &G_SvUria, &G_SvLocl, &G_SvHonb, &G_LoginID,
                    &G_LoginPW, &G_SyoriDate, &G_BackupDir})
        s->clear();
    G_LoclMiseID = 0;
    G_HonbuFlg = 0;
    G_GijuSel = G_TenSel = 0;
    G_MaruTaniSel = G_MaruFlgSel = 0;
    G_EventLock = 0;
}
