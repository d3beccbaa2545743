// The "実行" run on sandbox shops, driven through the real window: which
// tables are backed up and changed, and the runs that stop before anything.
#include "window/window_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Literal here: the case table must not depend on another file's statics.
const Rows kMenusUnchanged = {L"12|1|1|2026/12/01|1", L"12|2|1|2026/12/12|1",
                              L"12|3|1|2026/11/30|9", L"13|1|1|2026/12/01|1"};
const Rows kProductsUnchanged = {L"12|1|2026/12/01|1", L"13|1|2026/12/01|1"};

bool backup_exists(const std::wstring& name) {
    return Exists(ShopInstall::Backup_File(name));
}

struct RunCase {
    const char* name;
    std::vector<Click> clicks;
    bool gijuju_file, tenp_file;
    Rows menus_after, products_after, shop_after;
};
std::ostream& operator<<(std::ostream& os, const RunCase& c) {
    return os << c.name << ": shop " << ShopInstall::kMiseID << ", " << Clicks_Text(c.clicks);
}

const RunCase kRunCases[] = {
    // A unit changed while exclusive was chosen is not written once it is not.
    {"MenusOnlyInclusive",
     {{Ctl::SSCommand1, 0}, {Ctl::SSCommand3, 2}, {Ctl::SSCommand1, 1}},
     true,
     false,
     {L"12|1|1|2026/12/12|2", L"12|2|1|2026/12/12|1", L"12|3|1|2026/11/30|9",
      L"13|1|1|2026/12/01|1"},
     kProductsUnchanged,
     {L"2026/12/12|1|2|2026/12/12|2"}},
    {"MenusExemptProductsExclusive",
     {{Ctl::SSCommand1, 2}, {Ctl::SSCommand2, 0}, {Ctl::SSCommand3, 2}, {Ctl::Check4, 0}},
     true,
     true,
     {L"12|1|2|2026/12/12|2", L"12|2|2|2026/12/12|1", L"12|3|1|2026/11/30|9",
      L"13|1|1|2026/12/01|1"},
     {L"12|0|2026/12/12|2", L"13|1|2026/12/01|1"},
     {L"2026/12/12|2|0|2026/12/12|2"}},
    {"ProductsExclusiveStoredRounding",
     {{Ctl::Check2, 0}},
     false,
     true,
     kMenusUnchanged,
     {L"12|0|2026/12/12|2", L"13|1|2026/12/01|1"},
     {L"2026/12/12|1|2|2026/12/12|2"}},
};

class RunTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        Remove_Tree(ShopInstall::kBackupDir);
        shop.add_menus_and_products();
    }
    void TearDown() override {
        WindowFixture::TearDown();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    void start_on(const wchar_t* syori_date) {
        shop.add_shop_row(syori_date, L"1", L"2");
        start();
    }
    void run() { click({Ctl::SSCommand4, 0}); }
    std::vector<std::wstring> texts() const {
        std::vector<std::wstring> out;
        for (const auto& m : messages.shown())
            out.push_back(m.text);
        return out;
    }
    void expect_nothing_changed() {
        EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
        EXPECT_EQ(shop.products(), ShopInstall::kProductsBefore);
        EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
        for (auto* name : {L"MTGIJU10%.CSV", L"MTTENP10%.CSV", L"MTMISE10%.CSV"})
            EXPECT_FALSE(backup_exists(name)) << Utf8(name);
    }
    // The window is still there, usable, with the run button ready.
    void expect_ready() {
        ASSERT_TRUE(form->hwnd());
        EXPECT_TRUE(IsWindowEnabled(form->hwnd()));
        EXPECT_TRUE(can_run());
        EXPECT_FALSE(IsWindowVisible(form->Control(Ctl::Command1)));
    }
};

class RunCaseTest : public RunTest, public testing::WithParamInterface<RunCase> {};

TEST_P(RunCaseTest, BacksUpAndChangesTheChosenTablesThenEnds) {
    const RunCase& c = GetParam();
    ScopedDir tmp(ShopInstall::kBackupDir);
    start_on(L"'2026/12/12'");
    for (const Click& k : c.clicks)
        click(k);
    messages.set_answer(IDYES);
    run();

    EXPECT_EQ(texts(), (std::vector<std::wstring>{L"変更開始しますか？", L"終了しました"}));
    EXPECT_EQ(messages.shown()[0].flags, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(messages.shown()[1].flags, static_cast<unsigned>(MB_OK));
    EXPECT_EQ(form->hwnd(), nullptr) << "the window is unloaded after the run";

    EXPECT_EQ(backup_exists(L"MTGIJU10%.CSV"), c.gijuju_file);
    EXPECT_EQ(backup_exists(L"MTTENP10%.CSV"), c.tenp_file);
    EXPECT_TRUE(backup_exists(L"MTMISE10%.CSV"));
    EXPECT_EQ(shop.menus(), c.menus_after);
    EXPECT_EQ(shop.products(), c.products_after);
    EXPECT_EQ(shop.shop_row(), c.shop_after);
}

INSTANTIATE_TEST_SUITE_P(Run, RunCaseTest, testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, BackupsAlreadyPresentStayAsTheyWere) {
    ScopedDir tmp(ShopInstall::kBackupDir);
    const std::string old_menus = "old\tbackup\r\n", old_shop;
    Write_Bytes(std::wstring(ShopInstall::kBackupDir) + L"\\MTGIJU10%.CSV", old_menus);
    Write_Bytes(std::wstring(ShopInstall::kBackupDir) + L"\\MTMISE10%.CSV", old_shop);
    start_on(L"'2026/12/12'");
    click({Ctl::SSCommand1, 1});
    messages.set_answer(IDYES);
    run();
    EXPECT_EQ(Read_Bytes(std::wstring(ShopInstall::kBackupDir) + L"\\MTGIJU10%.CSV"), old_menus);
    EXPECT_EQ(Read_Bytes(std::wstring(ShopInstall::kBackupDir) + L"\\MTMISE10%.CSV"), old_shop);
    EXPECT_EQ(shop.menus(), kRunCases[0].menus_after);
    EXPECT_EQ(shop.shop_row(), kRunCases[0].shop_after);
}

// Runs that stop before anything is begun or written; the window stays.
struct StopCase {
    const char* name;
    const wchar_t* syori_date;
    bool backup_folder;
    int answer;
    std::vector<std::wstring> shown;
};
std::ostream& operator<<(std::ostream& os, const StopCase& c) {
    return os << c.name << ": date " << Utf8(c.syori_date)
              << (c.backup_folder ? ", backup folder" : ", no backup folder") << ", answer "
              << (c.answer == IDYES ? "yes" : "no");
}

const StopCase kStopCases[] = {
    {"AnsweredNo", L"'2026/12/12'", true, IDNO, {L"変更開始しますか？"}},
    {"NoBackupFolder", L"'2026/12/12'", false, IDYES, {L"変更開始しますか？"}},
    {"NoProcessingDate", L"NULL", true, IDYES, {L"処理日付が取得できないため実行できません"}},
};

class StopTest : public RunTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, NothingIsWrittenAndTheChoicesStay) {
    const StopCase& c = GetParam();
    std::unique_ptr<ScopedDir> tmp;
    if (c.backup_folder)
        tmp = std::make_unique<ScopedDir>(ShopInstall::kBackupDir);
    start_on(c.syori_date);
    click({Ctl::SSCommand1, 0});
    click({Ctl::SSCommand2, 2});
    messages.set_answer(c.answer);
    run();

    EXPECT_EQ(texts(), c.shown);
    if (c.shown[0] != L"変更開始しますか？") {
        EXPECT_EQ(messages.shown()[0].flags, static_cast<unsigned>(MB_OK));
    }
    expect_ready();
    EXPECT_EQ(marked(Ctl::SSCommand1, Ctl::Check1), 0);
    EXPECT_EQ(marked(Ctl::SSCommand2, Ctl::Check2), 2);
    EXPECT_TRUE(rounding_shown());
    expect_nothing_changed();
    // No transaction is left open: another writer gets through at once.
    EXPECT_NO_THROW(shop.sandbox().run(ShopInstall::kServer, L"mstori",
                                       L"UPDATE MTMISE SET MiseID = MiseID WHERE 1 = 0"));
}

INSTANTIATE_TEST_SUITE_P(Run, StopTest, testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
