// What the taskbar button shows of a run, watched through the platform's
// hook (Wine draws no taskbar), and the run's message boxes shown by the
// window's thread while its work waits.
#include "window/window_fixture.h"
#include "win32/taskbar.h"
#include "win32/system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Menus of another shop, so that the menus' backup reports several times.
constexpr int kBulkRows = 20000;
constexpr unsigned long long kMenuRows = kBulkRows + 4;

struct Shown {
    TaskbarState state;
    unsigned long long done, total;
};

class ProgressTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        Remove_Tree(ShopInstall::kBackupDir);
        tmp_ = std::make_unique<ScopedDir>(ShopInstall::kBackupDir);
        shop.add_shop_row(L"'2026/12/12'", L"1", L"2");
        shop.add_menus_and_products();
        shop.sandbox().run(
            ShopInstall::kServer, L"mstori",
            L"INSERT INTO MTGIJU WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
            L" WHERE i < " +
                std::to_wstring(kBulkRows) +
                L") SELECT 1, 14, i, 1, 'カット' || i, 4400, 1, '2026/12/01', 1 FROM n");
        Set_ProgressHook(
            [this](TaskbarState state, unsigned long long done, unsigned long long total) {
                EXPECT_EQ(GetCurrentThreadId(), window_thread_) << "shown by the window's thread";
                shown_.push_back({state, done, total});
            });
        Set_MessageHook([this](const std::wstring& text, const std::wstring&, unsigned) {
            EXPECT_EQ(GetCurrentThreadId(), window_thread_) << Utf8(text);
            texts_.push_back(text);
            return text == L"変更開始しますか？" ? IDYES : IDOK;
        });
    }
    void TearDown() override {
        Set_ProgressHook(nullptr);
        WindowFixture::TearDown();
        tmp_.reset();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    // Menus exclusive, products inclusive: three backups and four jobs.
    void run() {
        start();
        click({Ctl::SSCommand1, 0});
        click({Ctl::SSCommand2, 1});
        click({Ctl::SSCommand4, 0});
    }

    const DWORD window_thread_ = GetCurrentThreadId();
    std::vector<Shown> shown_;
    std::vector<std::wstring> texts_;

  private:
    std::unique_ptr<ScopedDir> tmp_;
};

// Rows against the row count while a table is backed up, where the driver
// tells the count (a server's static cursor); working, of unknown extent,
// while statements run; nothing once the run has ended.
TEST_F(ProgressTest, TheButtonFollowsTheRunAndIsClearedAtItsEnd) {
    run();
    EXPECT_EQ(texts_, (std::vector<std::wstring>{L"変更開始しますか？", L"終了しました"}));
    ASSERT_GE(shown_.size(), 2u);
    EXPECT_EQ(shown_.front().state, TaskbarState::Indeterminate);
    EXPECT_EQ(shown_.back().state, TaskbarState::None);
    EXPECT_EQ(shown_[shown_.size() - 2].state, TaskbarState::Indeterminate)
        << "the statements after the last backup";
    std::vector<Shown> menus; // the menus' backup, as the button showed it
    for (const Shown& s : shown_) {
        EXPECT_NE(s.state, TaskbarState::Error);
        if (s.state == TaskbarState::Normal) {
            EXPECT_LE(s.done, s.total);
            if (s.total == kMenuRows)
                menus.push_back(s);
        }
    }
    // Neither the sandbox's driver nor FreeTDS passes the count on; drivers
    // that do show the rows.
    for (size_t i = 1; i < menus.size(); ++i)
        EXPECT_LT(menus[i - 1].done, menus[i].done);
    if (!menus.empty()) {
        EXPECT_EQ(menus.back().done, kMenuRows);
    }
}

// The backup that could not be written shows its message on the window's
// thread, with the work waiting for the answer: the button still shows the
// backup, and the menus are not changed yet.
TEST_F(ProgressTest, FailedBackupMessageWaitsOnTheWindowThread) {
    ScopedDir in_the_way(ShopInstall::Backup_File(L"MTGIJU10%.CSV.tmp"));
    Rows menus_at_message;
    size_t shown_at_message = 0;
    Set_MessageHook([&](const std::wstring& text, const std::wstring&, unsigned) {
        EXPECT_EQ(GetCurrentThreadId(), window_thread_) << Utf8(text);
        texts_.push_back(text);
        if (text == L"MTGIJU10%.CSVの作成に失敗しました") {
            Sleep(300); // time for a work that did not wait to go on
            shown_at_message = shown_.size();
            menus_at_message = shop.menus();
        }
        return text == L"変更開始しますか？" ? IDYES : IDOK;
    });
    run();
    EXPECT_EQ(texts_,
              (std::vector<std::wstring>{L"変更開始しますか？",
                                         L"MTGIJU10%.CSVの作成に失敗しました", L"終了しました"}));
    EXPECT_EQ(menus_at_message.size(), kMenuRows);
    EXPECT_EQ(std::count(menus_at_message.begin(), menus_at_message.end(), L"12|1|1|2026/12/01|1"),
              1)
        << "the menus' job had not run";
    EXPECT_LT(shown_at_message, shown_.size()) << "the run went on after the answer";
    EXPECT_EQ(shown_.back().state, TaskbarState::None);
}

} // namespace
