#pragma once
// A shop as start-up finds it: the host installation in the test prefix's C:
// (C:\ZELK, and C:\ZELKWIN\ZELK.ini naming server SV01 for all six databases
// and shop 12) and a sandbox whose server SV01 holds master (the built-in
// login), MSKYAK, MSTORI with an empty MTMISE and MSLOCL with shop 12.
//
//   ShopInstall shop;
//   shop.add_shop_row(L"'2026/12/12'", L"1", L"2"); // SyoriDate, TaxMarutani, TaxMaruFlg
#include "support/sandbox.h"
#include "support/test_support.h"

#include <memory>
#include <string>

class ShopInstall {
  public:
    static constexpr const wchar_t* kServer = L"SV01";
    static constexpr int kMiseID = 12;
    // The backup folder of the shop's installation, and a backup file in it.
    static constexpr const wchar_t* kBackupDir = L"C:\\ZELK\\TMP";
    static std::wstring Backup_File(const std::wstring& name);

    ShopInstall();
    ~ShopInstall();
    ShopInstall(const ShopInstall&) = delete;
    ShopInstall& operator=(const ShopInstall&) = delete;

    SandboxDir& sandbox() { return sandbox_; }
    // Through TDS: the server of SV01 starts again with the given --fault
    // arguments (and every answer latency_ms late), and the ini file names
    // its new port.
    void restart_server(const std::vector<std::wstring>& faults, int latency_ms = 0);
    // The row of shop 12 in MTMISE; the arguments are SQL literals ("NULL").
    void add_shop_row(const std::wstring& syori_date, const std::wstring& tax_marutani,
                      const std::wstring& tax_maru_flg);
    // MSHONB with MHSCTB beside MSKYAK: a headquarters installation.
    void make_headquarters();
    // Menus (MTGIJU) and products (MTTENP) of shop 12 and of shop 13, which
    // no run may change, and the catalogue that puts mskyak's data file
    // under C:\ZELK, so that C:\ZELK\TMP is the backup folder.
    void add_menus_and_products();

    // The rows a run changes, as "|"-joined fields ordered by shop.
    Rows menus();    // MiseID|GijutuID|TaxFlg|SaisyuKosinDate|SaisyuKosinFlg
    Rows products(); // MiseID|TaxFlg|SaisyuKosinDate|SaisyuKosinFlg, shops 12 and 13
    Rows shop_row(); // DenTeseOkDate|TaxMarutani|TaxMaruFlg|SaisyuKosinDate|SaisyuKosinFlg
    static const Rows kMenusBefore, kProductsBefore;
    // The shop row of add_shop_row(L"'2026/12/12'", L"1", L"2").
    static const Rows kShopBefore;

  private:
    void write_ini(const std::wstring& server);

    ScopedEnv session_{L"SESSIONNAME", L"Console"};
    std::unique_ptr<ScopedDir> root_;
    std::unique_ptr<ScopedDir> app_dir_;
    SandboxDir sandbox_;
};
