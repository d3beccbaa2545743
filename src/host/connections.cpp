#include "host/connections.h"

#include "host/conversions.h"

#include <iterator>

namespace {

constexpr long kKindMaster = 1000;
constexpr long kKindMain = 2; // MSKYAK
constexpr long kMainCommandTimeout = 9999;

struct DatabaseKind {
    const wchar_t* name;
    std::wstring DBSetting::*server;
};

// Indexed by kind 0-5; kinds 1000-1005 are Master on the same servers.
const DatabaseKind kKinds[] = {
    {L"MSTORI", &DBSetting::SvTori}, {L"MSJSHO", &DBSetting::SvJsho},
    {L"MSKYAK", &DBSetting::SvKyak}, {L"MSURIA", &DBSetting::SvUria},
    {L"MSLOCL", &DBSetting::SvLocl}, {L"MSHONB", &DBSetting::SvHonb},
};
constexpr long kKindCount = static_cast<long>(std::size(kKinds));

} // namespace

void Get_DBName(const DBSetting& setting, long kind, std::wstring& db_name,
                std::wstring& server_name) {
    db_name.clear();
    server_name.clear();
    if (kind >= 0 && kind < kKindCount) {
        db_name = kKinds[kind].name;
        server_name = setting.*kKinds[kind].server;
    } else if (kind >= kKindMaster && kind < kKindMaster + kKindCount) {
        db_name = L"Master";
        server_name = setting.*kKinds[kind - kKindMaster].server;
    }
}

std::wstring Make_CNString(const DBSetting& setting, long kind) {
    std::wstring db_name, server_name;
    Get_DBName(setting, kind, db_name, server_name);
    // Values go in as they are: the host's names and the built-in login
    // hold no ";" or "=".
    return L"Provider=SQLOLEDB;server=" + server_name + L";uid=" + setting.LoginID + L";pwd=" +
           setting.LoginPW + L";database=" + db_name;
}

Connection& Connection_Of(const std::unique_ptr<Connection>& cn) {
    if (!cn)
        throw AppError(kErrNoObject, L"オブジェクト変数が設定されていません。");
    return *cn;
}

long Open_CN(const DBSetting& setting, long kind, std::unique_ptr<Connection>& cn) {
    try {
        Connection& c = Connection_Of(cn);
        c.Set_ConnectionString(Make_CNString(setting, kind));
        c.Open();
        return kTrue;
    } catch (const AppError& e) {
        // -1 means opened, and 0 would read as a success to a caller that
        // tests for failure, so neither may stand for an error.
        return e.number() == kTrue || e.number() == 0 ? kErrDriver : e.number();
    }
}

void Close_CN(std::unique_ptr<Connection>& cn) noexcept {
    try {
        if (cn)
            cn->Close();
    } catch (...) {
        // Never opened or already closed: nothing left to close.
    }
    cn.reset();
}

void L_Start_CN(const DBSetting& setting, std::unique_ptr<Connection>& cn, int16_t& failed) {
    failed = kFalse;
    try {
        cn = std::make_unique<Connection>();
        cn->Set_CommandTimeout(kMainCommandTimeout);
        failed = kTrue;
        if (Open_CN(setting, kKindMain, cn) == kTrue)
            failed = kFalse;
    } catch (...) {
        Close_CN(cn);
    }
}

void L_End_CN(std::unique_ptr<Connection>& cn) noexcept {
    Close_CN(cn);
}
