// Option selection on the real window: clicks on buttons and check boxes,
// read back from the window (colours, check states, the cover over the
// rounding group, whether "実行" can be used).
#include "window/window_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr Click Menus(int i) {
    return {Ctl::SSCommand1, i};
}
constexpr Click MenuBox(int i) {
    return {Ctl::Check1, i};
}
constexpr Click Products(int i) {
    return {Ctl::SSCommand2, i};
}
constexpr Click ProductBox(int i) {
    return {Ctl::Check2, i};
}
constexpr Click Unit(int i) {
    return {Ctl::SSCommand3, i};
}
constexpr Click UnitBox(int i) {
    return {Ctl::Check3, i};
}
constexpr Click Method(int i) {
    return {Ctl::SSCommand6, i};
}
constexpr Click MethodBox(int i) {
    return {Ctl::Check4, i};
}

// ---- tax categories: the state table, toggling, boxes like buttons ------

struct CategoryCase {
    const char* name;
    std::vector<Click> clicks;
    int menus, products; // chosen categories, -1 none
    bool rounding_shown;
    bool can_run;
};

std::ostream& operator<<(std::ostream& os, const CategoryCase& c) {
    return os << c.name << ": " << Clicks_Text(c.clicks) << " -> menus " << c.menus << ", products "
              << c.products << (c.rounding_shown ? ", rounding shown" : "")
              << (c.can_run ? ", can run" : "");
}

const CategoryCase kCategoryCases[] = {
    {"NothingChosen", {}, -1, -1, false, false},
    {"ProductsInclusive", {Products(1)}, -1, 1, false, true},
    {"MenusExempt", {Menus(2)}, 2, -1, false, true},
    {"MenusInclusiveProductsExempt", {Menus(1), Products(2)}, 1, 2, false, true},
    {"MenusExclusive", {Menus(0)}, 0, -1, true, true},
    {"ProductsExclusive", {Menus(1), Products(0)}, 1, 0, true, true},
    {"SecondClickClears", {Menus(0), Menus(0)}, -1, -1, false, false},
    {"OtherCategoryReplaces", {Menus(0), Menus(2)}, 2, -1, false, true},
    {"ProductsKeepRoundingShown", {Menus(0), Products(0), Menus(0)}, -1, 0, true, true},
    {"BoxChooses", {MenuBox(0)}, 0, -1, true, true},
    {"BoxSecondClickClears", {MenuBox(0), MenuBox(0)}, -1, -1, false, false},
    {"BoxClearsButtonChoice", {Menus(0), MenuBox(0)}, -1, -1, false, false},
    {"ButtonClearsBoxChoice", {ProductBox(1), Products(1)}, -1, -1, false, false},
    {"BoxReplacesOtherChoice", {Products(0), ProductBox(2)}, -1, 2, false, true},
};

class CategoryTest : public WindowFixture, public testing::WithParamInterface<CategoryCase> {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        shop.add_shop_row(L"'2026/12/12'", L"1", L"2");
        start();
    }
};

TEST_P(CategoryTest, WindowShowsTheChoices) {
    const CategoryCase& c = GetParam();
    for (const Click& k : c.clicks)
        click(k);

    EXPECT_EQ(marked(Ctl::SSCommand1, Ctl::Check1), c.menus);
    EXPECT_EQ(marked(Ctl::SSCommand2, Ctl::Check2), c.products);
    EXPECT_EQ(rounding_shown(), c.rounding_shown);
    EXPECT_EQ(can_run(), c.can_run);
    if (c.rounding_shown) {
        EXPECT_EQ(marked(Ctl::SSCommand3, Ctl::Check3), 1) << "the shop's stored unit";
        EXPECT_EQ(marked(Ctl::SSCommand6, Ctl::Check4), 2) << "the shop's stored method";
    }
}

INSTANTIATE_TEST_SUITE_P(Selection, CategoryTest, testing::ValuesIn(kCategoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- rounding: a second click keeps the choice ---------------------------

struct RoundingCase {
    const char* name;
    Click first, second;
    Ctl buttons, boxes;
    int chosen;
};

std::ostream& operator<<(std::ostream& os, const RoundingCase& c) {
    return os << c.name << ": " << Clicks_Text({c.first, c.second}) << " -> " << c.chosen;
}

const RoundingCase kRoundingCases[] = {
    {"UnitButtonTwice", Unit(2), Unit(2), Ctl::SSCommand3, Ctl::Check3, 2},
    {"UnitBoxTwice", UnitBox(2), UnitBox(2), Ctl::SSCommand3, Ctl::Check3, 2},
    {"UnitButtonThenBox", Unit(0), UnitBox(0), Ctl::SSCommand3, Ctl::Check3, 0},
    {"StoredUnitBox", UnitBox(1), UnitBox(1), Ctl::SSCommand3, Ctl::Check3, 1},
    {"MethodButtonTwice", Method(0), Method(0), Ctl::SSCommand6, Ctl::Check4, 0},
    {"MethodBoxTwice", MethodBox(1), MethodBox(1), Ctl::SSCommand6, Ctl::Check4, 1},
};

class RoundingTest : public WindowFixture, public testing::WithParamInterface<RoundingCase> {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        shop.add_shop_row(L"'2026/12/12'", L"1", L"2");
        start();
        click(Menus(0));
    }
};

TEST_P(RoundingTest, SecondClickKeepsTheChoice) {
    const RoundingCase& c = GetParam();
    click(c.first);
    click(c.second);
    EXPECT_EQ(marked(c.buttons, c.boxes), c.chosen);
    EXPECT_TRUE(rounding_shown());
    EXPECT_TRUE(can_run());
}

INSTANTIATE_TEST_SUITE_P(Selection, RoundingTest, testing::ValuesIn(kRoundingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoundingTest, ChangedChoiceSurvivesHidingTheGroup) {
    click(Unit(0));
    click(Method(1));
    click(Menus(0)); // clears exclusive tax: the group hides
    ASSERT_FALSE(rounding_shown());
    click(Products(0)); // shows it again
    ASSERT_TRUE(rounding_shown());
    EXPECT_EQ(marked(Ctl::SSCommand3, Ctl::Check3), 0) << "the changed unit, not the stored 1";
    EXPECT_EQ(marked(Ctl::SSCommand6, Ctl::Check4), 1) << "the changed method, not the stored 2";
}

// ---- stored rounding codes that name no option ---------------------------

struct StoredCodeCase {
    const char* name;
    const wchar_t* unit;
    const wchar_t* method;
    std::vector<Click> clicks;
    bool can_run;
    int unit_marked, method_marked; // when the group is shown
};

std::ostream& operator<<(std::ostream& os, const StoredCodeCase& c) {
    return os << c.name << ": stored unit " << Utf8(c.unit) << ", method " << Utf8(c.method) << ", "
              << Clicks_Text(c.clicks) << (c.can_run ? " -> can run" : " -> cannot run");
}

const StoredCodeCase kStoredCodeCases[] = {
    {"UnitAboveRange", L"5", L"0", {Menus(0)}, false, -1, 0},
    {"MethodBelowRange", L"0", L"-1", {Products(0)}, false, 0, -1},
    {"InclusiveDoesNotWriteRounding", L"5", L"0", {Menus(1)}, true, -1, -1},
    {"ChoosingTheUnitEnables", L"5", L"0", {Menus(0), Unit(1)}, true, 1, 0},
    {"BothOutOfRangeNeedBoth", L"3", L"3", {Menus(0), UnitBox(0)}, false, 0, -1},
    {"BothChosenEnable", L"3", L"3", {Menus(0), Unit(0), MethodBox(2)}, true, 0, 2},
};

class StoredCodeTest : public WindowFixture, public testing::WithParamInterface<StoredCodeCase> {};

TEST_P(StoredCodeTest, RunNeedsARoundingThatNamesAnOption) {
    const StoredCodeCase& c = GetParam();
    shop.add_shop_row(L"'2026/12/12'", c.unit, c.method);
    start();
    for (const Click& k : c.clicks)
        click(k);
    EXPECT_EQ(can_run(), c.can_run);
    if (rounding_shown()) {
        EXPECT_EQ(marked(Ctl::SSCommand3, Ctl::Check3), c.unit_marked);
        EXPECT_EQ(marked(Ctl::SSCommand6, Ctl::Check4), c.method_marked);
    }
}

INSTANTIATE_TEST_SUITE_P(Selection, StoredCodeTest, testing::ValuesIn(kStoredCodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
