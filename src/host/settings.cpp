#include "host/settings.h"

#include "host/connections.h"
#include "host/conversions.h"
#include "host/install.h"
#include "database/recordset.h"
#include "win32/system.h"

#include <windows.h>

#include <optional>

namespace {

constexpr long kKindLocl = 4; // MSLOCL
constexpr long kLoclConnectionTimeout = 15;

struct ServerSetting {
    const wchar_t* key;
    std::wstring DBSetting::*server;
    // The line of the "Common" message; it names ZELK.ini whichever ini
    // file was read, and ends with a space.
    const wchar_t* line;
};

const ServerSetting kServerSettings[] = {
    {L"MsTori", &DBSetting::SvTori, L"ZELK.ini MsToriの設定が違います "},
    {L"MSJsho", &DBSetting::SvJsho, L"ZELK.ini Msjshoの設定が違います "},
    {L"MsKyak", &DBSetting::SvKyak, L"ZELK.ini Mskyakの設定が違います "},
    {L"MsUria", &DBSetting::SvUria, L"ZELK.ini Msuriaの設定が違います "},
    {L"MsLocl", &DBSetting::SvLocl, L"ZELK.ini Msloclの設定が違います "},
    {L"MsHonb", &DBSetting::SvHonb, L"ZELK.ini Mshonbの設定が違います "},
};

// MiseID of MlMsno's first row. A local site that cannot be read gives
// nothing, so that neither the start-up nor the shop number suffers from it: the
// open fails, the table or its MiseID column is missing, it holds no row,
// or the MiseID does not fit 16 bits. A null MiseID reads as 0.
std::optional<int16_t> Read_LoclMiseID(const DBSetting& setting) {
    auto cn = std::make_unique<Connection>();
    cn->Set_ConnectionTimeout(kLoclConnectionTimeout);
    std::optional<int16_t> mise_id;
    if (Open_CN(setting, kKindLocl, cn) == kTrue) {
        try {
            Recordset rs;
            rs.Open(L"Select * from MlMsno", *cn, CursorType::ForwardOnly);
            if (!rs.At_EOF())
                mise_id = To_Int(rs.Field(L"MiseID"));
            rs.Close();
        } catch (const AppError&) {
            mise_id.reset();
        }
    }
    Close_CN(cn);
    return mise_id;
}

} // namespace

DBSetting Load_DBSetting(const Install& install) {
    DBSetting setting;
    setting.MiseID = install.MiseID;
    for (const auto& s : kServerSettings)
        setting.*s.server = Get_IniValue(install, s.key);

    std::wstring message;
    for (const auto& s : kServerSettings)
        if ((setting.*s.server).empty())
            message += std::wstring(s.line) + L"\r\n";
    if (!message.empty()) {
        Show_Message(message, L"Common", MB_OK);
        return setting;
    }

    setting.LoginID = L"KNGJ-EVE-TUFRBA";
    setting.LoginPW = L"HVD629";
    if (const std::optional<int16_t> locl = Read_LoclMiseID(setting); locl && setting.MiseID == 0)
        setting.MiseID = *locl;
    return setting;
}
