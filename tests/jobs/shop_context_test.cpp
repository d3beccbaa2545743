// The headquarters test and the shop row, on sandbox databases.
#include "basics/error.h"
#include "jobs/shop_context.h"
#include "support/raised.h"
#include "support/recording_connection.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

namespace {

class ShopContextTest : public testing::Test {
  protected:
    void SetUp() override {
        sb_.add_main_server();
        sb_.run(L"SV01", L"mstori",
                L"CREATE TABLE MTMISE(MiseID INTEGER, MiseName TEXT, SyoriDate DATETIME, "
                L"TaxMarutani INTEGER, TaxMaruFlg INTEGER)");
    }
    // A fresh connection: the sandbox attaches new database files on opening.
    std::unique_ptr<RecordingConnection> open_main() {
        auto cn = std::make_unique<RecordingConnection>();
        cn->Set_ConnectionString(sb_.main_connection());
        cn->Open();
        return cn;
    }
    SandboxDir sb_;
};

TEST_F(ShopContextTest, HeadquartersWhenTheTableCanBeRead) {
    std::unique_ptr<Connection> cn = open_main();
    EXPECT_EQ(Check_Honbu(cn), 0) << "no MSHONB at all";
    sb_.run(L"SV01", L"mshonb", L"CREATE TABLE MHSCTB(HonbuID INTEGER)");
    auto recording = open_main();
    auto& sent = recording->sent;
    cn = std::move(recording);
    EXPECT_EQ(Check_Honbu(cn), -1) << "an empty MHSCTB is enough";
    EXPECT_EQ(sent, std::vector<std::wstring>{L" select * from MSHONB.dbo.MHSCTB "});
}

TEST_F(ShopContextTest, NoUsableConnectionIsNotHeadquarters) {
    std::unique_ptr<Connection> cn;
    EXPECT_EQ(Check_Honbu(cn), 0);
    cn = std::make_unique<Connection>();
    EXPECT_EQ(Check_Honbu(cn), 0);
}

struct MiseCase {
    const char* name;
    const wchar_t* rows; // INSERT values for MTMISE, or empty
    int16_t mise_id;
    std::optional<ShopSettings> expected;
    // A value no SQL Server column of the type holds: through TDS the
    // server refuses it with this conversion error and Get_Mise raises it.
    long tds_error = 0;
};
std::ostream& operator<<(std::ostream& os, const MiseCase& c) {
    os << c.name << ": shop " << c.mise_id << ", rows " << Utf8(c.rows) << " -> ";
    if (!c.expected)
        return os << "no row";
    return os << Utf8(c.expected->SyoriDate) << " unit " << c.expected->rounding_unit << " method "
              << c.expected->rounding_method;
}

class GetMise : public ShopContextTest, public testing::WithParamInterface<MiseCase> {};
TEST_P(GetMise, ReadsTheFirstShopRow) {
    const auto& c = GetParam();
    if (*c.rows)
        sb_.run(L"SV01", L"mstori", std::wstring(L"INSERT INTO MTMISE VALUES ") + c.rows);
    auto cn = open_main();
    if (SandboxDir::tds() && c.tds_error) {
        const auto e = Raised_By([&] { Get_Mise(*cn, c.mise_id); });
        ASSERT_TRUE(e) << "no error";
        EXPECT_EQ(e->number(), c.tds_error) << Utf8(e->description());
        return;
    }
    const auto got = Get_Mise(*cn, c.mise_id);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
        EXPECT_EQ(got->SyoriDate, c.expected->SyoriDate);
        EXPECT_EQ(got->rounding_unit, c.expected->rounding_unit);
        EXPECT_EQ(got->rounding_method, c.expected->rounding_method);
    }
    EXPECT_EQ(cn->sent.back(), L" SELECT *  from MSTORI.dbo.MTMISE   where miseid = " +
                                   std::to_wstring(c.mise_id) + L" ");
}
INSTANTIATE_TEST_SUITE_P(
    Rows, GetMise,
    testing::Values(
        MiseCase{"StoredRounding", L"(12, '渋谷店', '2026/12/12', 2, 0)", 12,
                 ShopSettings{L"2026/12/12", 2, 0}},
        MiseCase{"OtherShopsIgnored",
                 L"(11, 'a', '2026/01/05', 1, 1), (12, 'b', '2026/02/03', 0, 2)", 12,
                 ShopSettings{L"2026/02/03", 0, 2}},
        MiseCase{"NullDate", L"(12, '渋谷店', NULL, 1, 2)", 12, ShopSettings{L"", 1, 2}},
        MiseCase{"DateWithTime", L"(12, 'a', '2026-12-12 00:00:00', 1, 1)", 12,
                 ShopSettings{L"2026/12/12", 1, 1}},
        MiseCase{"NotADate", L"(12, 'a', 'soon', 1, 1)", 12, ShopSettings{L"", 1, 1}, 241},
        MiseCase{"NoRow", L"(11, 'a', '2026/01/05', 2, 2)", 12, std::nullopt},
        MiseCase{"FirstOfTwoRows", L"(12, 'a', '2026/03/01', 1, 0), (12, 'b', '2026/04/01', 2, 2)",
                 12, ShopSettings{L"2026/03/01", 1, 0}},
        MiseCase{"FractionTakesIntegerPart", L"(12, 'a', '2026/03/01', 1.7, -0.5)", 12,
                 ShopSettings{L"2026/03/01", 1, -1}, 245},
        MiseCase{"OutOfRangeCodeKept", L"(12, 'a', '2026/03/01', 5, 0)", 12,
                 ShopSettings{L"2026/03/01", 5, 0}},
        MiseCase{"NegativeShop", L"(-3, 'a', '2026/03/01', 2, 1)", -3,
                 ShopSettings{L"2026/03/01", 2, 1}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ShopContextTest, NullRoundingCodeIsAnError) {
    sb_.run(L"SV01", L"mstori",
            L"INSERT INTO MTMISE VALUES (12, 'a', '2026/12/12', NULL, 0), "
            L"(13, 'b', '2026/12/12', 1, NULL)");
    auto cn = open_main();
    for (int16_t shop : {12, 13})
        EXPECT_EQ(Error_Number([&] { Get_Mise(*cn, shop); }), kErrInvalidUse) << "shop " << shop;
}

TEST_F(ShopContextTest, UnopenedConnectionRaises) {
    Connection cn;
    EXPECT_THROW(Get_Mise(cn, 12), AppError);
}

} // namespace
