// What the tax-change jobs do to rows, on a sandbox through the real driver.
#include "host/conversions.h"
#include "jobs/jobs.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace {

const wchar_t kServer[] = L"SV01";
const wchar_t kDate[] = L"2019/10/01";
// The shop's database holds the tables; the main connection's own database
// is MSKYAK, as in the tool, so every table name goes through its database.
class JobRowsTest : public testing::Test {
  protected:
    void SetUp() override { sb_.add_main_server(kServer); }

    void open_main_connection() {
        cn_ = std::make_unique<Connection>();
        cn_->Set_ConnectionString(sb_.main_connection());
        cn_->Open();
    }
    void stori(const std::wstring& sql) { sb_.run(kServer, L"mstori", sql); }
    Rows rows(const std::wstring& sql) { return sb_.rows(kServer, L"mstori", sql); }

    SandboxDir sb_;
    std::unique_ptr<Connection> cn_;
    int16_t shop_ = 12;
};

// ---- technique menus and retail products --------------------------------

struct TaxFlagCase {
    const char* name;
    const wchar_t* table;
    size_t (*job)(Connection& cn, int16_t shop, int16_t category, const std::wstring& date);
};

std::ostream& operator<<(std::ostream& os, const TaxFlagCase& c) {
    return os << c.name << ": " << Utf8(c.table) << " of shop 12 to category 0 on " << Utf8(kDate);
}

const TaxFlagCase kTaxFlagCases[] = {
    {"GijuJob", L"MTGIJU", GijuJob},
    {"TenJob", L"MTTENP", TenJob},
};

class TaxFlagRowsTest : public JobRowsTest, public testing::WithParamInterface<TaxFlagCase> {
  protected:
    void SetUp() override {
        JobRowsTest::SetUp();
        const std::wstring t = GetParam().table;
        stori(L"CREATE TABLE " + t +
              L"(MiseID INTEGER, ItemID INTEGER, TaxFlg INTEGER, SaisyuKosinDate DATETIME, "
              L"SaisyuKosinFlg INTEGER);"
              // on the processing date already, flag kept
              L"INSERT INTO " +
              t +
              L" VALUES (12, 1, 1, '2019/10/01', 1);"
              // earlier date: stamped with the date and flag 2
              L"INSERT INTO " +
              t +
              L" VALUES (12, 2, 1, '2019/09/30', 1);"
              // marked 9: never changed, whatever the date
              L"INSERT INTO " +
              t +
              L" VALUES (12, 3, 1, '2019/09/30', 9);"
              L"INSERT INTO " +
              t +
              L" VALUES (12, 4, 1, '2019/10/01', 9);"
              // no date: neither statement matches
              L"INSERT INTO " +
              t +
              L" VALUES (12, 5, 1, NULL, 1);"
              // already on the chosen category: still stamped
              L"INSERT INTO " +
              t +
              L" VALUES (12, 6, 0, '2019/09/30', 0);"
              // another shop
              L"INSERT INTO " +
              t + L" VALUES (13, 1, 1, '2019/09/30', 1);");
        open_main_connection();
    }
    Rows table_rows() {
        return rows(std::wstring(L"SELECT * FROM ") + GetParam().table +
                    L" ORDER BY MiseID, ItemID");
    }
};

TEST_P(TaxFlagRowsTest, ChangesTheShopsRowsByTheirStamp) {
    // The rows changed, as the driver counts them, go to the run's record.
    EXPECT_EQ(GetParam().job(*cn_, shop_, 0, kDate), 3u);
    EXPECT_EQ(table_rows(), (Rows{
                                L"12|1|0|2019/10/01|1",
                                L"12|2|0|2019/10/01|2",
                                L"12|3|1|2019/09/30|9",
                                L"12|4|1|2019/10/01|9",
                                L"12|5|1|<null>|1",
                                L"12|6|0|2019/10/01|2",
                                L"13|1|1|2019/09/30|1",
                            }));
}

TEST_P(TaxFlagRowsTest, ShopWithoutRowsCompletesAndChangesNothing) {
    const Rows before = table_rows();
    EXPECT_EQ(GetParam().job(*cn_, 99, 0, kDate), 0u);
    EXPECT_EQ(table_rows(), before);
}

INSTANTIATE_TEST_SUITE_P(Jobs, TaxFlagRowsTest, testing::ValuesIn(kTaxFlagCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the shop row ---------------------------------------------------------

// The main connection, also noting how many rows each statement changed, so
// that it shows which of the two statements took a row.
class CountingConnection : public Connection {
  public:
    long long Execute(const std::wstring& sql) override {
        const long long rows = Connection::Execute(sql);
        changed.push_back(static_cast<int>(rows));
        return rows;
    }
    std::vector<int> changed;
};

class ShopRowTest : public JobRowsTest {
  protected:
    void SetUp() override {
        JobRowsTest::SetUp();
        stori(L"CREATE TABLE MTMISE(MiseID INTEGER, SyoriDate DATETIME, DenTeseOkDate DATETIME, "
              L"TaxMarutani INTEGER, TaxMaruFlg INTEGER, SaisyuKosinDate DATETIME, "
              L"SaisyuKosinFlg INTEGER);"
              L"INSERT INTO MTMISE VALUES (13, '2019/10/01', '2019/09/01', 0, 0, '2019/09/30', 1);"
              L"INSERT INTO MTMISE VALUES (14, '2019/10/01', '2019/09/01', 0, 0, '2019/09/30', 9)");
    }
    void shop_row(const std::wstring& values) {
        stori(L"INSERT INTO MTMISE VALUES (12, " + values + L")");
    }
    Rows shop_rows() {
        return rows(L"SELECT MiseID, SyoriDate, DenTeseOkDate, TaxMarutani, TaxMaruFlg, "
                    L"SaisyuKosinDate, SaisyuKosinFlg FROM MTMISE ORDER BY MiseID");
    }
    // Statements A and B of MiseJob2, then of MiseJob: rows each changed.
    std::vector<int> open_and_run_both_jobs() {
        CountingConnection cn;
        cn.Set_ConnectionString(sb_.main_connection());
        cn.Open();
        MiseJob2(cn, shop_, kDate);
        MiseJob(cn, shop_, 2, 1, kDate);
        return cn.changed;
    }
};

const Rows kOtherShops = {L"13|2019/10/01|2019/09/01|0|0|2019/09/30|1",
                          L"14|2019/10/01|2019/09/01|0|0|2019/09/30|9"};

Rows with_other_shops(const std::wstring& shop_row) {
    Rows all{shop_row};
    all.insert(all.end(), kOtherShops.begin(), kOtherShops.end());
    return all;
}

// What both jobs make of shop 12's row, by its stamp.
struct ShopRowCase {
    const char* name;
    int16_t shop;             // the shop the jobs run for
    const wchar_t* before;    // shop 12's row after its MiseID
    std::vector<int> changed; // by statements A and B of MiseJob2, then of MiseJob
    const wchar_t* after;     // shop 12's row
};

std::ostream& operator<<(std::ostream& os, const ShopRowCase& c) {
    return os << c.name << ": shop " << c.shop << " on (12, " << Utf8(c.before) << ")";
}

const ShopRowCase kShopRowCases[] = {
    {"StampedOnce",
     12,
     L"'2019/10/01', '2019/09/01', 0, 0, '2019/09/30', 1",
     {0, 1, 1, 0},
     L"12|2019/10/01|2019/10/01|2|1|2019/10/01|2"},
    // a second run on the same date goes through statement A only
    {"SecondRunOnTheSameDate",
     12,
     L"'2019/10/01', '2019/09/01', 0, 0, '2019/10/01', 1",
     {1, 0, 1, 0},
     L"12|2019/10/01|2019/10/01|2|1|2019/10/01|1"},
    // shop 14's row is marked 9 and left alone
    {"RowMarkedNine",
     14,
     L"'2019/10/01', '2019/09/01', 0, 0, '2019/09/30', 1",
     {0, 0, 0, 0},
     L"12|2019/10/01|2019/09/01|0|0|2019/09/30|1"},
    {"RowWithoutStamp",
     12,
     L"'2019/10/01', '2019/09/01', 0, 0, NULL, 1",
     {0, 0, 0, 0},
     L"12|2019/10/01|2019/09/01|0|0|<null>|1"},
};

class ShopRowCaseTest : public ShopRowTest, public testing::WithParamInterface<ShopRowCase> {};

TEST_P(ShopRowCaseTest, BothJobsChangeTheRowByItsStamp) {
    const ShopRowCase& c = GetParam();
    shop_ = c.shop;
    shop_row(c.before);
    EXPECT_EQ(open_and_run_both_jobs(), c.changed);
    EXPECT_EQ(shop_rows(), with_other_shops(c.after));
}

INSTANTIATE_TEST_SUITE_P(Jobs, ShopRowCaseTest, testing::ValuesIn(kShopRowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShopRowTest, NullProcessingDateGivesNullCutOff) {
    shop_row(L"NULL, '2019/09/01', 0, 0, '2019/09/30', 1");
    open_main_connection();
    MiseJob2(*cn_, shop_, kDate);
    EXPECT_EQ(shop_rows(), with_other_shops(L"12|<null>|<null>|0|0|2019/10/01|2"));
}

} // namespace
