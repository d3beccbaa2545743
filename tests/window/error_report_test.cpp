// The report of an error no handler caught: an open transaction on G_CN is
// rolled back before the number and description are shown.
#include "common/globals.h"
#include "support/sandbox.h"
#include "window/error_report.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

namespace {

class ErrorReportTest : public testing::Test {
  protected:
    void SetUp() override {
        Reset_Globals();
        sandbox.add_master(L"SV01");
        sandbox.run(L"SV01", L"mstori",
                    L"CREATE TABLE MTMISE(MiseID INTEGER, TaxMarutani INTEGER);"
                    L"INSERT INTO MTMISE VALUES (12, 1)");
        G_CN = std::make_unique<Connection>();
        G_CN->Set_ConnectionString(L"Provider=SQLOLEDB;server=" + sandbox.server(L"SV01") +
                                   L";uid=KNGJ-EVE-TUFRBA;pwd=HVD629;database=MSTORI");
        G_CN->Open();
    }
    void TearDown() override { Reset_Globals(); }
    SandboxDir sandbox;
    MessageRecorder messages;
};

TEST_F(ErrorReportTest, RollsBackTheOpenTransactionThenShowsNumberAndDescription) {
    G_CN->BeginTrans();
    G_CN->Execute(L"UPDATE MSTORI.dbo.MTMISE SET TaxMarutani = 2");

    Report_Error(AppError(3021, L"現在のレコードがありません。"));

    EXPECT_FALSE(G_CN->In_Transaction());
    EXPECT_EQ(sandbox.rows(L"SV01", L"mstori", L"SELECT TaxMarutani FROM MTMISE"), Rows{L"1"});
    ASSERT_EQ(messages.shown().size(), 1u);
    const ShownMessage& shown = messages.shown()[0];
    EXPECT_NE(shown.text.find(L"3021"), std::wstring::npos) << shown;
    EXPECT_NE(shown.text.find(L"現在のレコードがありません。"), std::wstring::npos) << shown;
    EXPECT_EQ(shown.title, L"ゼノワ");
    EXPECT_EQ(shown.flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
}

TEST_F(ErrorReportTest, WithoutTransactionOnlyReports) {
    Report_Error(AppError(91, L"オブジェクト変数が設定されていません。"));
    EXPECT_TRUE(G_CN->Is_Open());
    EXPECT_EQ(messages.shown().size(), 1u);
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

} // namespace
