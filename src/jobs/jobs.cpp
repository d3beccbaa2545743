#include "jobs/jobs.h"

#include "host/conversions.h"
#include "host/master_tables.h"

namespace {

// The shop filter that ends every statement; rows marked 9 are left alone.
std::wstring shop_filter(const std::wstring& date_test, const std::wstring& date, int16_t shop) {
    return L" Where " + date_test + date + L"' and " + L" SaisyuKosinFlg <> 9 " +
           L" and miseid = " + Int_Text(shop) + L" ";
}

std::wstring already_stamped(const std::wstring& date, int16_t shop) {
    return shop_filter(L" SaisyuKosinDate = '", date, shop);
}

std::wstring not_yet_stamped(const std::wstring& date, int16_t shop) {
    return shop_filter(L" SaisyuKosinDate <> '", date, shop);
}

// " Update mstori.dbo.MTGIJU ": how each job's statements begin. Texts go
// out exactly as joined, capitals and doubled spaces included.
std::wstring update(MasterTable table) {
    return L" Update " + Table_Info(table).job_name + L" ";
}

// Menus and products: statement A sets the category only, statement B also
// stamps the row.
size_t tax_flag_job(Connection& cn, MasterTable table, int16_t shop, int16_t code,
                    const std::wstring& date) {
    const size_t stamped = Exec_SQL(cn, update(table) + L" Set TaxFlg = " + Int_Text(code) +
                                            already_stamped(date, shop));
    return stamped + Exec_SQL(cn, update(table) + L" set TaxFlg = " + Int_Text(code) + L", " +
                                      L" SaisyuKosinDate = '" + date + L"', " +
                                      L" SaisyuKosinFlg = 2 " + not_yet_stamped(date, shop));
}

size_t shop_row_job(Connection& cn, int16_t shop, const std::wstring& assignments,
                    const std::wstring& date) {
    const size_t stamped = Exec_SQL(cn, update(MasterTable::Mise) + L" set " + assignments +
                                            already_stamped(date, shop));
    return stamped + Exec_SQL(cn, update(MasterTable::Mise) + L" set " + assignments + L"," +
                                      L" SaisyuKosinDate = '" + date + L"', " +
                                      L" SaisyuKosinFlg = 2 " + not_yet_stamped(date, shop));
}

} // namespace

size_t Exec_SQL(Connection& cn, const std::wstring& sql) {
    const long long rows = cn.Execute(sql);
    return rows > 0 ? static_cast<size_t>(rows) : 0;
}

size_t GijuJob(Connection& cn, int16_t shop, int16_t category, const std::wstring& date) {
    return tax_flag_job(cn, MasterTable::Giju, shop, category, date);
}

size_t TenJob(Connection& cn, int16_t shop, int16_t category, const std::wstring& date) {
    return tax_flag_job(cn, MasterTable::Tenp, shop, category, date);
}

size_t MiseJob2(Connection& cn, int16_t shop, const std::wstring& date) {
    return shop_row_job(cn, shop, L" DenTeseOkDate = SyoriDate ", date);
}

size_t MiseJob(Connection& cn, int16_t shop, int16_t unit, int16_t method,
               const std::wstring& date) {
    return shop_row_job(cn, shop,
                        L" TaxMarutani = " + Int_Text(unit) + L", " + L" TaxMaruFlg = " +
                            Int_Text(method) + L" ",
                        date);
}
