#include "support/shop_install.h"

ShopInstall::ShopInstall() {
    Remove_Tree(L"C:\\ZELK");
    Remove_Tree(L"C:\\ZELKWIN");
    root_ = std::make_unique<ScopedDir>(L"C:\\ZELK");
    app_dir_ = std::make_unique<ScopedDir>(L"C:\\ZELKWIN");
    sandbox_.add_main_server(kServer);
    write_ini(sandbox_.server(kServer));
    sandbox_.run(kServer, L"mstori",
                 L"CREATE TABLE MTMISE(MiseID INTEGER, MiseName TEXT, SyoriDate DATETIME,"
                 L" DenTeseOkDate DATETIME, TaxMarutani INTEGER, TaxMaruFlg INTEGER,"
                 L" SaisyuKosinDate DATETIME, SaisyuKosinFlg INTEGER)");
    sandbox_.run(kServer, L"mslocl",
                 L"CREATE TABLE MlMsno(MiseID INTEGER); INSERT INTO MlMsno VALUES (" +
                     std::to_wstring(kMiseID) + L")");
}

ShopInstall::~ShopInstall() = default;

std::wstring ShopInstall::Backup_File(const std::wstring& name) {
    return std::wstring(kBackupDir) + L"\\" + name;
}

void ShopInstall::write_ini(const std::wstring& server) {
    Write_Ini(L"C:\\ZELKWIN\\ZELK.ini",
              {L"[SALONA]", L"MsTori=" + server, L"MSJsho=" + server, L"MsKyak=" + server,
               L"MsUria=" + server, L"MsLocl=" + server, L"MsHonb=" + server,
               L"MiseID=" + std::to_wstring(kMiseID)});
}

void ShopInstall::restart_server(const std::vector<std::wstring>& faults, int latency_ms) {
    write_ini(sandbox_.restart_server(kServer, faults, {}, L"off", latency_ms));
}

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

void ShopInstall::add_menus_and_products() {
    // The fixture's version text ("... 15.0.2000.5") holds "2000": the
    // catalogue is read from sysdatabases, as on a real server of that text.
    sandbox_.run(kServer, L"master",
                 L"CREATE TABLE sysdatabases(name TEXT, filename TEXT);"
                 L"INSERT INTO sysdatabases VALUES ('mskyak', 'C:\\ZELK\\DB\\mskyak.mdf')");
    sandbox_.run(kServer, L"mskyak",
                 L"CREATE TABLE database_files(name TEXT, physical_name TEXT);"
                 L"INSERT INTO database_files VALUES ('mskyak', 'C:\\ZELK\\DB\\mskyak.mdf')");
    sandbox_.run(kServer, L"mstori",
                 L"CREATE TABLE MTGIJU(GlobalID INTEGER, MiseID INTEGER, GijutuID INTEGER,"
                 L" ShumokuID INTEGER, GijutuName TEXT, Price INTEGER, TaxFlg INTEGER,"
                 L" SaisyuKosinDate DATETIME, SaisyuKosinFlg INTEGER);"
                 L"INSERT INTO MTGIJU VALUES (1, 12, 1, 1, 'カット', 4400, 1, '2026/12/01', 1),"
                 L" (1, 12, 2, 1, 'カラー', 6600, 1, '2026/12/12', 1),"
                 L" (1, 12, 3, 2, 'パーマ', 8800, 1, '2026/11/30', 9),"
                 L" (1, 13, 1, 1, 'カット', 4000, 1, '2026/12/01', 1);"
                 L"CREATE TABLE MTTENP(GlobalID INTEGER, MiseID INTEGER, TenpanFlg INTEGER,"
                 L" TenpanID INTEGER, TenpanName TEXT, Price INTEGER, TaxFlg INTEGER,"
                 L" SaisyuKosinDate DATETIME, SaisyuKosinFlg INTEGER);"
                 L"INSERT INTO MTTENP VALUES (1, 12, 0, 1, 'シャンプー', 2200, 1, '2026/12/01', 1),"
                 L" (1, 13, 0, 1, 'シャンプー', 2000, 1, '2026/12/01', 1)");
}

Rows ShopInstall::menus() {
    return sandbox_.rows(kServer, L"mstori",
                         L"SELECT MiseID, GijutuID, TaxFlg, SaisyuKosinDate, SaisyuKosinFlg"
                         L" FROM MTGIJU ORDER BY MiseID, GijutuID");
}

Rows ShopInstall::products() {
    return sandbox_.rows(kServer, L"mstori",
                         L"SELECT MiseID, TaxFlg, SaisyuKosinDate, SaisyuKosinFlg"
                         L" FROM MTTENP WHERE MiseID IN (12, 13) ORDER BY MiseID");
}

Rows ShopInstall::shop_row() {
    return sandbox_.rows(kServer, L"mstori",
                         L"SELECT DenTeseOkDate, TaxMarutani, TaxMaruFlg, SaisyuKosinDate,"
                         L" SaisyuKosinFlg FROM MTMISE");
}

const Rows ShopInstall::kMenusBefore = {L"12|1|1|2026/12/01|1", L"12|2|1|2026/12/12|1",
                                        L"12|3|1|2026/11/30|9", L"13|1|1|2026/12/01|1"};
const Rows ShopInstall::kProductsBefore = {L"12|1|2026/12/01|1", L"13|1|2026/12/01|1"};
const Rows ShopInstall::kShopBefore = {L"<null>|1|2|2026/01/05|2"};
