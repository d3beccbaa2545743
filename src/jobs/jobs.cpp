#include "jobs/jobs.h"

#include "common/error.h"
#include "common/globals.h"
#include "common/helpers.h"

namespace {

Connection& main_connection() {
    if (!G_CN)
        throw AppError(kErrNoObject, L"オブジェクト変数が設定されていません。");
    return *G_CN;
}

// The shop filter that ends every statement; rows marked 9 are left alone.
std::wstring shop_filter(const std::wstring& date_test, const std::wstring& date) {
    return L" Where " + date_test + date + L"' and " + L" SaisyuKosinFlg <> 9 " +
           L" and miseid = " + Int_Text(G_MiseID) + L" ";
}

std::wstring already_stamped(const std::wstring& date) {
    return shop_filter(L" SaisyuKosinDate = '", date);
}

std::wstring not_yet_stamped(const std::wstring& date) {
    return shop_filter(L" SaisyuKosinDate <> '", date);
}

// Menus and products: statement A sets the category only, statement B also
// stamps the row. Texts go out exactly as joined, capitals and doubled
// spaces included.
void tax_flag_job(const std::wstring& table, int16_t code, const std::wstring& date) {
    Exec_SQL(main_connection(), table + L" Set TaxFlg = " + Int_Text(code) + already_stamped(date));
    Exec_SQL(main_connection(), table + L" set TaxFlg = " + Int_Text(code) + L", " +
                                    L" SaisyuKosinDate = '" + date + L"', " +
                                    L" SaisyuKosinFlg = 2 " + not_yet_stamped(date));
}

void shop_row_job(const std::wstring& assignments, const std::wstring& date) {
    const std::wstring update = L" Update mstori.dbo.mtmise ";
    Exec_SQL(main_connection(), update + L" set " + assignments + already_stamped(date));
    Exec_SQL(main_connection(), update + L" set " + assignments + L"," + L" SaisyuKosinDate = '" +
                                    date + L"', " + L" SaisyuKosinFlg = 2 " +
                                    not_yet_stamped(date));
}

} // namespace

void Exec_SQL(Connection& cn, const std::wstring& sql) {
    cn.Execute(sql);
}

void GijuJob(const std::wstring& date) {
    tax_flag_job(L" Update mstori.dbo.MTGIJU ", G_GijuSel, date);
}

void TenJob(const std::wstring& date) {
    tax_flag_job(L" Update MSTORI.dbo.MTTENP ", G_TenSel, date);
}

void MiseJob2(const std::wstring& date) {
    shop_row_job(L" DenTeseOkDate = SyoriDate ", date);
}

void MiseJob(const std::wstring& date) {
    shop_row_job(L" TaxMarutani = " + Int_Text(G_MaruTaniSel) + L", " + L" TaxMaruFlg = " +
                     Int_Text(G_MaruFlgSel) + L" ",
                 date);
}
