#include "flows/start_up.h"

#include "flows/exit_code.h"
#include "host/conversions.h"
#include "host/connections.h"
#include "win32/system.h"

std::optional<Shop> Start_Up(Operator& op) {
    if (Previous_Instance()) {
        op.Note(L"別のゼノワが実行中のため終了します");
        return std::nullopt;
    }
    std::optional<Install> install = Find_Install();
    if (!install) {
        op.Notice(L"サロナが見つかりません\r\n終了します");
        return std::nullopt;
    }
    Shop shop{*install, Load_DBSetting(*install), {}, nullptr};
    // The flag is not needed: a connection that did not open reads as no
    // headquarters, and Get_Mise then raises its error for the error report.
    int16_t failed = 0;
    L_Start_CN(shop.setting, shop.CN, failed);
    if (Check_Honbu(shop.CN) == kTrue) {
        op.Notice(L"本部では実行できません\r\n終了します");
        L_End_CN(shop.CN);
        return std::nullopt;
    }
    // No shop row leaves the date empty and the rounding codes at 0. The
    // login is set only when every server is named.
    try {
        if (auto mise = Get_Mise(Connection_Of(shop.CN), shop.setting.MiseID))
            shop.mise = std::move(*mise);
    } catch (const AppError& e) {
        if (shop.setting.LoginID.empty())
            throw SettingsMissing(e);
        throw;
    }
    return shop;
}

int Failure_Exit_Code() {
    try {
        throw;
    } catch (const SettingsMissing&) {
        return kExitRefused;
    } catch (...) {
        return kExitFailed;
    }
}
