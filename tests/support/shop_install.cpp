#include "support/shop_install.h"

ShopInstall::ShopInstall() {
    Remove_Tree(L"C:\\ZELK");
    Remove_Tree(L"C:\\ZELKWIN");
    root_ = std::make_unique<ScopedDir>(L"C:\\ZELK");
    app_dir_ = std::make_unique<ScopedDir>(L"C:\\ZELKWIN");
    const std::wstring server = kServer;
    Write_Ini(L"C:\\ZELKWIN\\ZELK.ini",
              {L"[SALONA]", L"MsTori=" + server, L"MSJsho=" + server, L"MsKyak=" + server,
               L"MsUria=" + server, L"MsLocl=" + server, L"MsHonb=" + server,
               L"MiseID=" + std::to_wstring(kMiseID)});
    sandbox_.add_master(kServer);
    sandbox_.run(kServer, L"mskyak", L"CREATE TABLE MKKYAK(KyakID INTEGER)");
    sandbox_.run(kServer, L"mstori",
                 L"CREATE TABLE MTMISE(MiseID INTEGER, MiseName TEXT, SyoriDate DATETIME,"
                 L" DenTeseOkDate DATETIME, TaxMarutani INTEGER, TaxMaruFlg INTEGER,"
                 L" SaisyuKosinDate DATETIME, SaisyuKosinFlg INTEGER)");
    sandbox_.run(kServer, L"mslocl",
                 L"CREATE TABLE MlMsno(MiseID INTEGER); INSERT INTO MlMsno VALUES (" +
                     std::to_wstring(kMiseID) + L")");
}

ShopInstall::~ShopInstall() = default;

void ShopInstall::add_shop_row(const std::wstring& syori_date, const std::wstring& tax_marutani,
                               const std::wstring& tax_maru_flg) {
    sandbox_.run(kServer, L"mstori",
                 L"INSERT INTO MTMISE VALUES (" + std::to_wstring(kMiseID) + L", '本店', " +
                     syori_date + L", NULL, " + tax_marutani + L", " + tax_maru_flg +
                     L", '2026/01/05', 2)");
}

void ShopInstall::make_headquarters() {
    sandbox_.run(kServer, L"mshonb", L"CREATE TABLE MHSCTB(MiseID INTEGER)");
}
