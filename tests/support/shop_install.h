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

    ShopInstall();
    ~ShopInstall();
    ShopInstall(const ShopInstall&) = delete;
    ShopInstall& operator=(const ShopInstall&) = delete;

    SandboxDir& sandbox() { return sandbox_; }
    // The row of shop 12 in MTMISE; the arguments are SQL literals ("NULL").
    void add_shop_row(const std::wstring& syori_date, const std::wstring& tax_marutani,
                      const std::wstring& tax_maru_flg);
    // MSHONB with MHSCTB beside MSKYAK: a headquarters installation.
    void make_headquarters();

  private:
    ScopedEnv session_{L"SESSIONNAME", L"Console"};
    std::unique_ptr<ScopedDir> root_;
    std::unique_ptr<ScopedDir> app_dir_;
    SandboxDir sandbox_;
};
