// Work beside the window's thread: what the work raises comes back unchanged,
// the window's thread answers its messages meanwhile, and what the work asks
// of the window's thread (message boxes, progress) is done there, in order.
#include "win32/work.h"
#include "win32/taskbar.h"
#include "win32/system.h"
#include "support/test_support.h"
#include "basics/error.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

TEST(RunWork, WhatTheWorkRaisesComesBackUnchanged) {
    try {
        Run_Work([] { throw AppError(547, L"UPDATE 文が制約と競合しました。", L"23000"); });
        ADD_FAILURE() << "the error was lost";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), 547);
        EXPECT_EQ(e.description(), L"UPDATE 文が制約と競合しました。");
        EXPECT_EQ(e.sqlstate(), L"23000");
    }
    EXPECT_THROW(Run_Work([] { throw std::runtime_error("vector::at"); }), std::runtime_error);
    int runs = 0;
    Run_Work([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

// A window of this thread, the one that waits for the work.
class WorkWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        window_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(window_);
    }
    void TearDown() override {
        DestroyWindow(window_);
        Set_MessageHook(nullptr);
        Set_ProgressHook(nullptr);
    }
    HWND window_ = nullptr;
    const DWORD window_thread_ = GetCurrentThreadId();
};

TEST_F(WorkWindowTest, TheWindowAnswersWhileTheWorkRuns) {
    int answered = 0;
    Run_Work([&] {
        // Each waits until the window's thread has handled it.
        for (int i = 0; i < 5; ++i) {
            DWORD_PTR result = 0;
            if (SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result))
                ++answered;
            Sleep(50);
        }
    });
    EXPECT_EQ(answered, 5);
}

TEST_F(WorkWindowTest, MessageBoxesOfTheWorkShowOnTheWindowThreadWhileItWaits) {
    std::vector<DWORD> threads;
    Set_MessageHook([&](const std::wstring&, const std::wstring&, unsigned) {
        threads.push_back(GetCurrentThreadId());
        Sleep(200); // the work must still wait for the answer
        return IDNO;
    });
    int answer = 0;
    DWORD work_thread = 0;
    Run_Work([&] {
        work_thread = GetCurrentThreadId();
        answer = Show_Message(L"続けますか？", L"ゼノワ", MB_YESNO);
    });
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(threads, std::vector<DWORD>{window_thread_});
    EXPECT_NE(work_thread, window_thread_);

    // What the window's thread raises reaches the work that asked.
    EXPECT_THROW(Run_Work([] { On_Window_Thread([] { throw AppError(7, L"メモリ"); }); }),
                 AppError);
}

TEST_F(WorkWindowTest, ProgressReachesTheWindowThreadInOrderEndingWithTheLast) {
    struct Shown {
        DWORD thread;
        TaskbarState state;
        unsigned long long done;
    };
    std::vector<Shown> shown;
    Set_ProgressHook([&](TaskbarState state, unsigned long long done, unsigned long long) {
        shown.push_back({GetCurrentThreadId(), state, done});
    });
    constexpr unsigned long long kTotal = 20000;
    Run_Work([] {
        Show_Progress(TaskbarState::Indeterminate);
        for (unsigned long long done = 1; done <= kTotal; ++done)
            Show_Progress(TaskbarState::Normal, done, kTotal);
    });
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().state, TaskbarState::Normal);
    EXPECT_EQ(shown.back().done, kTotal) << "the latest progress is never lost";
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].thread, window_thread_);
        if (i > 0 && shown[i].state == TaskbarState::Normal &&
            shown[i - 1].state == TaskbarState::Normal) {
            EXPECT_LT(shown[i - 1].done, shown[i].done) << "in order";
        }
    }
    // From the window's thread itself, at once.
    Show_Progress(TaskbarState::None);
    EXPECT_EQ(shown.back().state, TaskbarState::None);
}

} // namespace
