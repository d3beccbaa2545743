// A long run of the built zenowa.exe (a large menu table; through the TDS
// test server every answer late as over a slow link): the window answers
// Windows throughout, the session may not end meanwhile, and a server fault
// in the middle still ends with the error report and nothing changed.
#include "support/shop_program.h"
#include "window/layout.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr DWORD kWait = 300000;
// Rows of another shop in the menu table, which the run backs up whole.
// Through the server each answer waits kLatencyMs.
int bulk_rows() {
    return SandboxDir::tds() ? 40000 : 300000;
}
constexpr int kLatencyMs = 50;

// Sends WM_NULL to the window every 200 ms, as Windows does to tell a hung
// window, and asks once whether the session may end while the menus' backup
// is being written (its file under its temporary name).
class Probe {
  public:
    explicit Probe(HWND window) : window_(window), thread_([this] { run(); }) {}
    ~Probe() { stop(); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    int probes = 0, unanswered = 0, hung = 0;
    ULONGLONG longest_wait = 0, longest_gap = 0;
    bool asked_end = false, end_refused = false;
    ULONGLONG end_wait = 0;

  private:
    void run() {
        const std::wstring backup = ShopInstall::Backup_File(L"MTGIJU10%.CSV.tmp");
        ULONGLONG last_answer = GetTickCount64(), next_probe = last_answer;
        while (!stop_) {
            if (!asked_end && Exists(backup)) {
                asked_end = true;
                const ULONGLONG start = GetTickCount64();
                DWORD_PTR answer = TRUE;
                end_refused = SendMessageTimeoutW(window_, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL,
                                                  1000, &answer) &&
                              answer == FALSE;
                end_wait = GetTickCount64() - start;
            }
            if (GetTickCount64() >= next_probe) {
                const ULONGLONG start = GetTickCount64();
                DWORD_PTR result = 0;
                const bool answered =
                    SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result);
                const ULONGLONG now = GetTickCount64();
                ++probes;
                unanswered += !answered;
                hung += IsHungAppWindow(window_) != FALSE;
                longest_wait = std::max(longest_wait, now - start);
                if (answered) {
                    longest_gap = std::max(longest_gap, now - last_answer);
                    last_answer = now;
                }
                next_probe = start + 200;
            }
            Sleep(10);
        }
    }

    HWND window_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

class LongRunTest : public ShopProgramTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ShopProgramTest::SetUp());
        shop.sandbox().run(
            ShopInstall::kServer, L"mstori",
            L"INSERT INTO MTGIJU WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
            L" WHERE i < " +
                std::to_wstring(bulk_rows()) +
                L") SELECT 1, 14, i, 1, 'カット' || i, 4400, 1, '2026/12/01', 1 FROM n");
    }
    // The server of the shop answers late (through TDS), with faults.
    void slow_server(const std::vector<std::wstring>& faults = {}) {
        if (SandboxDir::tds())
            shop.restart_server(faults, kLatencyMs);
    }
    // Starts the program, chooses inclusive tax for the menus and confirms
    // the run; the probe starts with the run.
    void start_run() {
        ASSERT_NO_FATAL_FAILURE(start_program());
        window = program->wait_for_main_window(kWait);
        ASSERT_TRUE(window) << "the window shows";
        Click(GetDlgItem(window, Control_Id(Ctl::SSCommand1, 1)));
        Click_Later(GetDlgItem(window, Control_Id(Ctl::SSCommand4, 0)));
        const HWND box = program->wait_for_message_box(kWait);
        ASSERT_TRUE(box);
        ASSERT_EQ(Message_Text(box), L"変更開始しますか？");
        probe = std::make_unique<Probe>(window);
        Press(box, IDYES);
        for (int i = 0; i < 100 && IsWindow(box) && IsWindowVisible(box); ++i)
            Sleep(50);
    }
    // Waits for the run's last message box, then for the end; its text.
    std::wstring end_of_run() {
        const HWND box = program->wait_for_message_box(kWait);
        probe->stop();
        if (!box)
            return L"";
        const std::wstring text = Message_Text(box);
        Press(box, IDOK);
        EXPECT_TRUE(program->wait_for_end(kWait));
        return text;
    }
    void expect_answered_throughout() {
        EXPECT_GE(probe->probes, 3) << "the run was too short to tell";
        EXPECT_EQ(probe->unanswered, 0) << "of " << probe->probes << " probes";
        EXPECT_EQ(probe->hung, 0) << "of " << probe->probes << " probes";
        EXPECT_LE(probe->longest_wait, 1000u);
        std::printf("probes %d, longest wait for an answer %llu ms, longest gap between "
                    "answers %llu ms\n",
                    probe->probes, probe->longest_wait, probe->longest_gap);
    }
    Rows shop_menus() {
        return shop.sandbox().rows(ShopInstall::kServer, L"mstori",
                                   L"SELECT MiseID, GijutuID, TaxFlg, SaisyuKosinDate,"
                                   L" SaisyuKosinFlg FROM MTGIJU WHERE MiseID IN (12, 13)"
                                   L" ORDER BY MiseID, GijutuID");
    }

    std::unique_ptr<Probe> probe;
    HWND window = nullptr;
};

TEST_F(LongRunTest, TheWindowAnswersAndTheSessionWaitsForTheRun) {
    slow_server();
    start_run();
    EXPECT_EQ(end_of_run(), L"終了しました");
    EXPECT_EQ(program->exit_code(), 0u);
    expect_answered_throughout();
    EXPECT_TRUE(probe->asked_end) << "the probe saw the menus' backup being written";
    EXPECT_TRUE(probe->end_refused) << "the session may not end during the run";
    EXPECT_LE(probe->end_wait, 1000u);
    EXPECT_EQ(shop_menus(), (Rows{L"12|1|1|2026/12/12|2", L"12|2|1|2026/12/12|1",
                                  L"12|3|1|2026/11/30|9", L"13|1|1|2026/12/01|1"}));
    EXPECT_EQ(shop.shop_row(), (Rows{L"2026/12/12|1|2|2026/12/12|2"}));
    const std::string menus = Read_Bytes(ShopInstall::Backup_File(L"MTGIJU10%.CSV"));
    EXPECT_EQ(static_cast<size_t>(std::count(menus.begin(), menus.end(), '\n')),
              static_cast<size_t>(bulk_rows()) + 5)
        << "header and every row";
}

// Faults of the server while the work runs: the error reaches the report
// with the server's number and text, and the run leaves nothing behind.
TEST_F(LongRunTest, AServerFaultDuringTheWorkEndsWithTheReport) {
    if (!SandboxDir::tds())
        GTEST_SKIP() << "faults of the TDS test server";
    const struct {
        const wchar_t* fault;
        const wchar_t* report; // number and text as the report shows them
    } cases[] = {
        {L"error:match=MTGIJU  set TaxFlg,number=547",
         L"エラー番号: 547\r\n[23000] [FreeTDS][SQL Server]Error 547 raised by the test server "
         L"for this request."},
        {L"drop:match=Update mstori.dbo.mtmise", L"エラー番号: 20017"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.fault));
        slow_server({c.fault});
        start_run();
        const std::wstring report = end_of_run();
        EXPECT_NE(report.find(c.report), std::wstring::npos) << Utf8(report);
        EXPECT_NE(program->exit_code(), 0u);
        expect_answered_throughout();
        EXPECT_EQ(shop_menus(), ShopInstall::kMenusBefore);
        EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
        Remove_Tree(ShopInstall::kBackupDir);
        CreateDirectoryW(ShopInstall::kBackupDir, nullptr);
    }
}

} // namespace
