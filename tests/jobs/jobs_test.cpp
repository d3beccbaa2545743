// The tax-change jobs' statement texts, compared whole through a connection
// that records what would go to the server.
#include "basics/error.h"
#include "jobs/jobs.h"
#include "support/raised.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records every statement instead of sending it; fails the statement whose
// position (from 1) is fail_at.
class DryRunConnection : public Connection {
  public:
    long long Execute(const std::wstring& sql) override {
        sent.push_back(sql);
        if (static_cast<int>(sent.size()) == fail_at)
            throw AppError(2627, L"[23000] refused");
        return 0;
    }
    std::vector<std::wstring> sent;
    int fail_at = 0;
};

struct JobCase;
using Job = void (*)(Connection& cn, const JobCase& c);

struct JobCase {
    const char* name;
    Job job;
    int16_t mise_id, giju_sel, ten_sel, maru_tani, maru_flg;
    const wchar_t* date;
    const wchar_t* statement_a;
    const wchar_t* statement_b;
};

std::ostream& operator<<(std::ostream& os, const JobCase& c) {
    return os << c.name << ": shop " << c.mise_id << ", menus " << c.giju_sel << ", products "
              << c.ten_sel << ", unit " << c.maru_tani << ", method " << c.maru_flg << ", date "
              << Utf8(c.date);
}

void giju(Connection& cn, const JobCase& c) {
    GijuJob(cn, c.mise_id, c.giju_sel, c.date);
}
void ten(Connection& cn, const JobCase& c) {
    TenJob(cn, c.mise_id, c.ten_sel, c.date);
}
void mise2(Connection& cn, const JobCase& c) {
    MiseJob2(cn, c.mise_id, c.date);
}
void mise(Connection& cn, const JobCase& c) {
    MiseJob(cn, c.mise_id, c.maru_tani, c.maru_flg, c.date);
}

const JobCase kJobCases[] = {
    {"GijuJobInclusive", giju, 12, 1, -1, 0, 0, L"2019/10/01",
     L" Update mstori.dbo.MTGIJU  Set TaxFlg = 1 Where  SaisyuKosinDate = '2019/10/01' and  "
     L"SaisyuKosinFlg <> 9  and miseid = 12 ",
     L" Update mstori.dbo.MTGIJU  set TaxFlg = 1,  SaisyuKosinDate = '2019/10/01',  "
     L"SaisyuKosinFlg = 2  Where  SaisyuKosinDate <> '2019/10/01' and  SaisyuKosinFlg <> 9  and "
     L"miseid = 12 "},
    {"GijuJobNegativeShop", giju, -7, 0, 2, 0, 0, L"2020/02/29",
     L" Update mstori.dbo.MTGIJU  Set TaxFlg = 0 Where  SaisyuKosinDate = '2020/02/29' and  "
     L"SaisyuKosinFlg <> 9  and miseid = -7 ",
     L" Update mstori.dbo.MTGIJU  set TaxFlg = 0,  SaisyuKosinDate = '2020/02/29',  "
     L"SaisyuKosinFlg = 2  Where  SaisyuKosinDate <> '2020/02/29' and  SaisyuKosinFlg <> 9  and "
     L"miseid = -7 "},
    {"TenJobExempt", ten, 3, 0, 2, 0, 0, L"2019/10/01",
     L" Update MSTORI.dbo.MTTENP  Set TaxFlg = 2 Where  SaisyuKosinDate = '2019/10/01' and  "
     L"SaisyuKosinFlg <> 9  and miseid = 3 ",
     L" Update MSTORI.dbo.MTTENP  set TaxFlg = 2,  SaisyuKosinDate = '2019/10/01',  "
     L"SaisyuKosinFlg = 2  Where  SaisyuKosinDate <> '2019/10/01' and  SaisyuKosinFlg <> 9  and "
     L"miseid = 3 "},
    {"MiseJob2SlipCutOff", mise2, 12, 0, 0, 1, 1, L"2019/10/01",
     L" Update mstori.dbo.mtmise  set  DenTeseOkDate = SyoriDate  Where  SaisyuKosinDate = "
     L"'2019/10/01' and  SaisyuKosinFlg <> 9  and miseid = 12 ",
     L" Update mstori.dbo.mtmise  set  DenTeseOkDate = SyoriDate , SaisyuKosinDate = "
     L"'2019/10/01',  SaisyuKosinFlg = 2  Where  SaisyuKosinDate <> '2019/10/01' and  "
     L"SaisyuKosinFlg <> 9  and miseid = 12 "},
    {"MiseJobUnit2Method0", mise, 12, 0, 0, 2, 0, L"2019/10/01",
     L" Update mstori.dbo.mtmise  set  TaxMarutani = 2,  TaxMaruFlg = 0  Where  SaisyuKosinDate "
     L"= '2019/10/01' and  SaisyuKosinFlg <> 9  and miseid = 12 ",
     L" Update mstori.dbo.mtmise  set  TaxMarutani = 2,  TaxMaruFlg = 0 , SaisyuKosinDate = "
     L"'2019/10/01',  SaisyuKosinFlg = 2  Where  SaisyuKosinDate <> '2019/10/01' and  "
     L"SaisyuKosinFlg <> 9  and miseid = 12 "},
    {"MiseJobEmptyDateNegativeShop", mise, -32768, 0, 0, 0, 1, L"",
     L" Update mstori.dbo.mtmise  set  TaxMarutani = 0,  TaxMaruFlg = 1  Where  SaisyuKosinDate "
     L"= '' and  SaisyuKosinFlg <> 9  and miseid = -32768 ",
     L" Update mstori.dbo.mtmise  set  TaxMarutani = 0,  TaxMaruFlg = 1 , SaisyuKosinDate = '',  "
     L"SaisyuKosinFlg = 2  Where  SaisyuKosinDate <> '' and  SaisyuKosinFlg <> 9  and miseid = "
     L"-32768 "},
};

class JobStatementTest : public testing::TestWithParam<JobCase> {
  protected:
    DryRunConnection cn_;
};

TEST_P(JobStatementTest, SendsStatementAThenB) {
    const JobCase& c = GetParam();
    c.job(cn_, c);
    ASSERT_EQ(cn_.sent.size(), 2u);
    EXPECT_EQ(Utf8(cn_.sent[0]), Utf8(c.statement_a));
    EXPECT_EQ(Utf8(cn_.sent[1]), Utf8(c.statement_b));
}

TEST_P(JobStatementTest, FailingStatementAStopsTheJob) {
    const JobCase& c = GetParam();
    cn_.fail_at = 1;
    const auto e = Raised_By([&] { c.job(cn_, c); });
    ASSERT_TRUE(e) << "the failure of statement A was swallowed";
    EXPECT_EQ(e->number(), 2627);
    EXPECT_EQ(e->description(), L"[23000] refused");
    EXPECT_EQ(cn_.sent.size(), 1u) << "statement B was sent after A failed";
}

INSTANTIATE_TEST_SUITE_P(Jobs, JobStatementTest, testing::ValuesIn(kJobCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
