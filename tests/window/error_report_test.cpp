// The report of an error no handler caught: a run still working is cancelled
// and awaited, so that its transaction has rolled back, before the number and
// description are shown.
#include "basics/text.h"
#include "win32/work.h"
#include "jobs/tax_run.h"
#include "support/import_patch.h"
#include "support/run_shop.h"
#include "support/sandbox.h"
#include "window/error_report.h"
#include "win32/taskbar.h"
#include "win32/system.h"

#include <windows.h>

#include <sql.h>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

namespace {

class ErrorReportTest : public testing::Test {
  protected:
    MessageRecorder messages;
};

TEST_F(ErrorReportTest, ShowsNumberAndDescription) {
    Report_Error(AppError(3021, L"現在のレコードがありません。"));

    ASSERT_EQ(messages.shown().size(), 1u);
    const ShownMessage& shown = messages.shown()[0];
    EXPECT_NE(shown.text.find(L"3021"), std::wstring::npos) << shown;
    EXPECT_NE(shown.text.find(L"現在のレコードがありません。"), std::wstring::npos) << shown;
    EXPECT_EQ(shown.title, L"ゼノワ");
    EXPECT_EQ(shown.flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
}

TEST_F(ErrorReportTest, TheTaskbarButtonShowsTheErrorWhileTheReportIsUp) {
    std::vector<TaskbarState> shown;
    Set_ProgressHook([&](TaskbarState state, unsigned long long, unsigned long long) {
        shown.push_back(state);
    });
    std::vector<TaskbarState> during_report;
    Set_MessageHook([&](const std::wstring&, const std::wstring&, unsigned) {
        during_report = shown;
        return IDOK;
    });
    Report_Error(AppError(1205, L"デッドロック"));
    Set_ProgressHook(nullptr);
    EXPECT_EQ(during_report, std::vector<TaskbarState>{TaskbarState::Error});
}

TEST(CurrentError, EveryExceptionGetsANumberAndADescription) {
    const auto caught = [](auto&& raise) {
        try {
            raise();
        } catch (...) {
            return Current_Error();
        }
        return AppError(0, L"");
    };
    const AppError own = caught([] { throw AppError(3704, L"接続が開いていません。"); });
    EXPECT_EQ(own.number(), 3704);
    EXPECT_EQ(own.description(), L"接続が開いていません。");
    EXPECT_STREQ(own.what(), reinterpret_cast<const char*>(u8"接続が開いていません。"))
        << "what() is the description in UTF-8";
    EXPECT_EQ(own.sqlstate(), L"");
    const AppError memory = caught([] { throw std::bad_alloc(); });
    EXPECT_EQ(memory.number(), 7);
    const AppError other = caught([] { throw std::runtime_error("vector::at"); });
    EXPECT_NE(other.number(), 0);
    EXPECT_NE(other.description().find(L"vector::at"), std::wstring::npos);
}

// ---- a failure on the window's thread while a run works ------------------

// The run's connection, watched: when the run sends its first statement on
// the products, a window handler fails (reported as End_On_Error reports it),
// while the menus are changed in the run's open transaction.
bool watching = false;
decltype(&SQLExecDirectW) real_exec = nullptr;

SQLRETURN SQL_API exec_failing_window(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
    const std::wstring sql = reinterpret_cast<const wchar_t*>(text);
    if (watching && Lower_Text(sql).find(L"update") < 2 &&
        sql.find(L"MTTENP") != std::wstring::npos) {
        watching = false;
        Post_To_Window_Thread([] { Report_Error(AppError(1, L"window failed")); });
        // The window's thread takes it at once; the statement goes on after.
        Sleep(500);
    }
    return real_exec(stmt, text, length);
}

class FailureDuringRunTest : public RunShopTest {};

TEST_F(FailureDuringRunTest, CancelsAndWaitsBeforeReporting) {
    bool run_ended_before_report = false;
    Set_MessageHook([&](const std::wstring& text, const std::wstring&, unsigned) {
        if (text.find(L"window failed") != std::wstring::npos)
            run_ended_before_report = !cn.In_Transaction();
        return IDOK;
    });
    ImportPatch patch("SQLExecDirectW", reinterpret_cast<void*>(&exec_failing_window));
    real_exec = reinterpret_cast<decltype(real_exec)>(patch.original());
    watching = true;
    try {
        Run_Work(
            [&] {
                Run_Tax_Change(cn, ShopInstall::kMiseID, {1, 2, 0, 0}, L"2026/12/12",
                               ShopInstall::kBackupDir);
            },
            [&] { cn.Cancel(); });
        ADD_FAILURE() << "the run completed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), kErrCancelled) << Utf8(e.description());
    }
    EXPECT_FALSE(watching) << "the products were never reached";
    EXPECT_TRUE(run_ended_before_report);
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(shop.products(), ShopInstall::kProductsBefore);
    EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
}

} // namespace
