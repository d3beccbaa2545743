// The built zenowa.exe on a sandbox shop, driven as an operator drives it:
// options and "実行" clicked, the message boxes read and answered, and the
// database and backup files checked once the program has ended.
#include "support/shop_program.h"
#include "window/layout.h"
#include "win32/system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace {

constexpr DWORD kWait = 60000;

class OperatorTest : public ShopProgramTest {
  protected:
    // Starts the program and waits for its window.
    void start() {
        ASSERT_NO_FATAL_FAILURE(start_program());
        window = program->wait_for_main_window(kWait);
        ASSERT_TRUE(window) << "the window shows";
    }
    HWND control(Ctl id, int index) const { return GetDlgItem(window, Control_Id(id, index)); }
    void click(Ctl id, int index) { Click(control(id, index)); }
    // "実行": its handler waits in a message box, so the click is not awaited.
    void click_run() { Click_Later(control(Ctl::SSCommand4, 0)); }
    // Waits for the next message box, checks its text and answers it.
    void answer(const std::wstring& expected_text, int button) {
        const HWND box = program->wait_for_message_box(kWait);
        ASSERT_TRUE(box) << "a message box \"" << Utf8(expected_text) << "\" shows";
        const std::wstring text = Message_Text(box);
        EXPECT_NE(text.find(expected_text), std::wstring::npos) << Utf8(text);
        Press(box, button);
        // The box goes before the next one is looked for.
        for (int i = 0; i < 100 && IsWindow(box) && IsWindowVisible(box); ++i)
            Sleep(50);
    }

    // Answers every message box with OK until the program ends; their texts.
    std::vector<std::wstring> answer_all() {
        std::vector<std::wstring> texts;
        while (!program->wait_for_end(0)) {
            const HWND box = program->wait_for_message_box(2000);
            if (!box)
                continue;
            texts.push_back(Message_Text(box));
            Press(box, IDOK);
            for (int i = 0; i < 100 && IsWindow(box) && IsWindowVisible(box); ++i)
                Sleep(50);
        }
        return texts;
    }

    HWND window = nullptr;
};

TEST_F(OperatorTest, RunChangesTheShopAndEnds) {
    start();
    click(Ctl::SSCommand1, 2); // menus tax-exempt
    click(Ctl::SSCommand2, 0); // products exclusive: the rounding group shows
    click(Ctl::SSCommand3, 2); // below 100 yen
    click(Ctl::Check4, 0);     // round down, through its box
    click_run();
    answer(L"変更開始しますか？", IDYES);
    answer(L"終了しました", IDOK);
    ASSERT_TRUE(program->wait_for_end(kWait));
    EXPECT_EQ(program->exit_code(), 0u);

    EXPECT_EQ(shop.menus(), (Rows{L"12|1|2|2026/12/12|2", L"12|2|2|2026/12/12|1",
                                  L"12|3|1|2026/11/30|9", L"13|1|1|2026/12/01|1"}));
    EXPECT_EQ(shop.products(), (Rows{L"12|0|2026/12/12|2", L"13|1|2026/12/01|1"}));
    EXPECT_EQ(shop.shop_row(), (Rows{L"2026/12/12|2|0|2026/12/12|2"}));
    for (auto* name : {L"MTGIJU10%.CSV", L"MTTENP10%.CSV", L"MTMISE10%.CSV"})
        EXPECT_TRUE(Exists(ShopInstall::Backup_File(name))) << Utf8(name);
    const std::string menus = Read_Bytes(ShopInstall::Backup_File(L"MTGIJU10%.CSV"));
    EXPECT_EQ(menus.substr(0, menus.find("\r\n")),
              "GlobalID\tMiseID\tGijutuID\tShumokuID\tGijutuName\tPrice\tTaxFlg\tSaisyuKosinDate"
              "\tSaisyuKosinFlg");
    EXPECT_NE(menus.find(To_Ansi(L"\tカット\t")), std::string::npos) << "Shift-JIS names";
}

// ---- a whole run from the keyboard alone ---------------------------------

// Keys as the keyboard gives them, to the window in the foreground.
void type(WORD key, bool shift = false) {
    std::vector<INPUT> input;
    const auto add = [&](WORD k, bool up) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = k;
        i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        input.push_back(i);
    };
    if (shift)
        add(VK_SHIFT, false);
    add(key, false);
    add(key, true);
    if (shift)
        add(VK_SHIFT, true);
    SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

class KeyboardRunTest : public OperatorTest {
  protected:
    HWND focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
        return info.hwndFocus;
    }
    // Presses Tab (or Shift+Tab) until the control has the focus.
    void tab_to(Ctl id, int index, bool shift = false) {
        const HWND target = control(id, index);
        for (int presses = 0; presses < 40 && focus() != target; ++presses) {
            const HWND before = focus();
            type(VK_TAB, shift);
            for (int i = 0; i < 100 && focus() == before; ++i)
                Sleep(20);
        }
        ASSERT_EQ(focus(), target)
            << "Tab reaches control " << static_cast<int>(id) << "(" << index << ")";
    }
    bool checked(Ctl id, int index) const {
        return SendMessageW(control(id, index), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // Presses a key and waits until the box of the option shows it chosen.
    void choose(WORD key, Ctl box, int index) {
        type(key);
        for (int i = 0; i < 250 && !checked(box, index); ++i)
            Sleep(20);
        ASSERT_TRUE(checked(box, index)) << "the key chose option " << index;
    }
};

TEST_F(KeyboardRunTest, WholeRunFromTheKeyboard) {
    start();
    SetForegroundWindow(window);
    for (int i = 0; i < 100 && GetForegroundWindow() != window; ++i)
        Sleep(20);

    tab_to(Ctl::SSCommand1, 0);
    choose(VK_SPACE, Ctl::Check1, 0); // menus exclusive: the rounding group shows
    type(VK_ESCAPE);                  // nothing: no box, the window stays
    tab_to(Ctl::Check2, 2);
    choose(VK_RETURN, Ctl::Check2, 2); // products exempt, through the box
    tab_to(Ctl::SSCommand3, 2);
    choose(VK_RETURN, Ctl::Check3, 2); // below 100 yen
    tab_to(Ctl::Check4, 1);
    choose(VK_SPACE, Ctl::Check4, 1); // round up
    tab_to(Ctl::SSCommand4, 0, true); // back to "実行"
    EXPECT_TRUE(program->windows().size() == 1) << "Esc showed nothing";
    type(VK_RETURN);

    // The boxes take Enter for their default buttons: はい, then OK.
    for (const wchar_t* expected : {L"変更開始しますか？", L"終了しました"}) {
        const HWND box = program->wait_for_message_box(kWait);
        ASSERT_TRUE(box) << Utf8(expected);
        EXPECT_EQ(Message_Text(box), expected);
        SetForegroundWindow(box);
        type(VK_RETURN);
        for (int i = 0; i < 250 && IsWindow(box) && IsWindowVisible(box); ++i)
            Sleep(20);
    }
    ASSERT_TRUE(program->wait_for_end(kWait));
    EXPECT_EQ(program->exit_code(), 0u);
    EXPECT_EQ(shop.menus(), (Rows{L"12|1|0|2026/12/12|2", L"12|2|0|2026/12/12|1",
                                  L"12|3|1|2026/11/30|9", L"13|1|1|2026/12/01|1"}));
    EXPECT_EQ(shop.products(), (Rows{L"12|2|2026/12/12|2", L"13|1|2026/12/01|1"}));
    EXPECT_EQ(shop.shop_row(), (Rows{L"2026/12/12|2|1|2026/12/12|2"}));
}

TEST_F(OperatorTest, FailingProductUpdateLeavesTheDatabaseAsItWas) {
    // Statement A of the product job names a column this table lacks.
    shop.sandbox().run(ShopInstall::kServer, L"mstori",
                       L"ALTER TABLE MTTENP RENAME COLUMN TaxFlg TO TaxKbn");
    start();
    click(Ctl::SSCommand1, 1);
    click(Ctl::SSCommand2, 1);
    click_run();
    answer(L"変更開始しますか？", IDYES);
    answer(L"エラー番号", IDOK);
    ASSERT_TRUE(program->wait_for_end(kWait));
    EXPECT_NE(program->exit_code(), 0u);

    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore) << "the menus' update was rolled back";
    EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
    EXPECT_TRUE(Exists(ShopInstall::Backup_File(L"MTGIJU10%.CSV")))
        << "backups written before the failure stay";
    EXPECT_FALSE(Exists(ShopInstall::Backup_File(L"MTMISE10%.CSV")));
}

// Asks the window whether the session may end, as Windows does at log-off.
bool session_may_end(HWND window) {
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 30000, &answer) &&
           answer != FALSE;
}

TEST_F(OperatorTest, CloseRequestsWaitForTheRun) {
    // A folder in the way of the menus' backup file: the run stops at its
    // failure message, and the requests arrive while that is on show.
    ScopedDir in_the_way(ShopInstall::Backup_File(L"MTGIJU10%.CSV.tmp"));
    start();
    click(Ctl::SSCommand1, 1);
    click_run();
    answer(L"変更開始しますか？", IDYES);
    const HWND box = program->wait_for_message_box(kWait);
    ASSERT_TRUE(box);
    EXPECT_NE(Message_Text(box).find(L"MTGIJU10%.CSVの作成に失敗しました"), std::wstring::npos);
    EXPECT_FALSE(session_may_end(window));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(program->wait_for_end(1000)) << "the program ended during the run";
    ASSERT_TRUE(IsWindow(window));
    answer(L"MTGIJU10%.CSVの作成に失敗しました", IDOK);
    answer(L"終了しました", IDOK);
    ASSERT_TRUE(program->wait_for_end(kWait));
    EXPECT_EQ(program->exit_code(), 0u);
    EXPECT_EQ(shop.menus(), (Rows{L"12|1|1|2026/12/12|2", L"12|2|1|2026/12/12|1",
                                  L"12|3|1|2026/11/30|9", L"13|1|1|2026/12/01|1"}));
    EXPECT_EQ(shop.shop_row(), (Rows{L"2026/12/12|1|2|2026/12/12|2"}));
}

TEST_F(OperatorTest, OutsideARunCloseRequestsEndTheProgram) {
    start();
    click(Ctl::SSCommand1, 1);
    EXPECT_TRUE(session_may_end(window));
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program->wait_for_end(kWait));
    EXPECT_EQ(program->exit_code(), 0u);
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
}

TEST_F(OperatorTest, ProgramKilledDuringTheRunChangesNothing) {
    // Products of another shop, enough to keep the product backup busy while
    // the menus' update waits uncommitted in the run's transaction.
    shop.sandbox().run(ShopInstall::kServer, L"mstori",
                       L"INSERT INTO MTTENP WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
                       L" SELECT i + 1 FROM n WHERE i < 300000) SELECT 1, 14, 0, i,"
                       L" '店販商品' || i, 1000 + i % 5000, 1, '2026/12/01', 1 FROM n");
    ASSERT_EQ(shop.sandbox().rows(ShopInstall::kServer, L"mstori", L"SELECT count(*) FROM MTTENP"),
              Rows{L"300002"});
    start();
    click(Ctl::SSCommand1, 1);
    click(Ctl::SSCommand2, 1);
    click_run();
    answer(L"変更開始しますか？", IDYES);
    const std::wstring partial = ShopInstall::Backup_File(L"MTTENP10%.CSV") + L".tmp";
    bool busy = false;
    for (DWORD start = GetTickCount(); !busy && GetTickCount() - start < kWait; Sleep(20))
        busy = Exists(partial);
    ASSERT_TRUE(busy) << "the product backup is being written; "
                      << (Exists(ShopInstall::Backup_File(L"MTTENP10%.CSV")) ? "it was already done"
                                                                             : "none seen");
    program->kill();

    EXPECT_TRUE(Exists(ShopInstall::Backup_File(L"MTGIJU10%.CSV")));
    EXPECT_FALSE(Exists(ShopInstall::Backup_File(L"MTTENP10%.CSV")))
        << "no broken backup under the final name";
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(shop.products(), ShopInstall::kProductsBefore);
    EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
}

// ---- server-side faults, through FreeTDS and the TDS test server ---------
//
// Whatever the server fails mid-run, the run ends with the error report and
// leaves nothing of itself in the database: the server's rollback, or the
// tool's, covers every change. Backups already written stay, and each file
// under a final name holds the whole table.

struct ServerFaultCase {
    const char* name;
    std::vector<std::wstring> faults;    // the server's --fault arguments
    std::vector<std::wstring> messages;  // shown before the error report
    long number;                         // the report's
    std::vector<const wchar_t*> written; // the backups under their final names
};

std::ostream& operator<<(std::ostream& os, const ServerFaultCase& c) {
    os << c.name << ":";
    for (const auto& f : c.faults)
        os << " --fault " << Utf8(f);
    return os << " reports " << c.number;
}

// By request kind: FreeTDS ends transactions in T-SQL below TDS 7.2 and
// with transaction-manager requests from 7.2 on.
const std::wstring kUpdateFails = L"error:match=MTTENP  set TaxFlg,number=547";
const std::wstring kCommitFails = L"error:request=commit,number=9002";
const std::wstring kRollbackFails = L"error:request=rollback,number=3314";
const std::wstring kRollbackDrops = L"drop:request=rollback";
const wchar_t* const kMenus = L"MTGIJU10%.CSV";
const wchar_t* const kProducts = L"MTTENP10%.CSV";
const wchar_t* const kShop = L"MTMISE10%.CSV";

const ServerFaultCase kServerFaultCases[] = {
    // The server chooses the run as a deadlock victim while the menus'
    // backup is read and rolls its transaction back: the backup's failure
    // shows, and the run ends there, reporting the deadlock, instead of
    // changing tables outside any transaction.
    {"DeadlockWhileTheMenuBackupIsRead",
     {L"deadlock:fetch=2"},
     {L"MTGIJU10%.CSVの作成に失敗しました"},
     1205,
     {}},
    // The products' stamping statement changes its row and reports the
    // count, then fails and the server rolls the transaction back (as a
    // failing trigger does).
    {"ErrorAfterTheProductsRowCount",
     {L"error-after-count:match=MTTENP  set TaxFlg"},
     {},
     50000,
     {kMenus, kProducts}},
    // The connection goes at the first update of the shop row, after menus
    // and products were changed in the run's transaction: the server gives
    // the transaction up with the connection.
    {"ConnectionDroppedMidRun",
     {L"drop:match=Update mstori.dbo.mtmise"},
     {},
     20017,
     {kMenus, kProducts, kShop}},
    // A rollback the server refuses (the transaction stays open there) or
    // that loses the connection: the tool never switches to autocommit with
    // the transaction open, and the report names the run's first failure. A
    // commit refused: the tool reads the shop again, says that nothing of
    // the run is in, with the commit's error, and ends with exit code 1.
    {"UpdateFailsThenRollbackFails", {kUpdateFails, kRollbackFails}, {}, 547, {kMenus, kProducts}},
    {"UpdateFailsThenRollbackDrops", {kUpdateFails, kRollbackDrops}, {}, 547, {kMenus, kProducts}},
    {"CommitFails", {kCommitFails}, {}, 9002, {kMenus, kProducts, kShop}},
    {"CommitFailsThenRollbackFails",
     {kCommitFails, kRollbackFails},
     {},
     9002,
     {kMenus, kProducts, kShop}},
    {"CommitFailsThenRollbackDrops",
     {kCommitFails, kRollbackDrops},
     {},
     9002,
     {kMenus, kProducts, kShop}},
};

// Each row on a fresh shop, program and backup folder.
class ServerFaultTest : public OperatorTest, public testing::WithParamInterface<ServerFaultCase> {
  protected:
    void SetUp() override {
        if (!SandboxDir::tds())
            GTEST_SKIP() << "faults of the TDS test server";
        OperatorTest::SetUp();
    }
    // Menus and products inclusive, then the run confirmed.
    std::vector<std::wstring> run_with(const std::vector<std::wstring>& faults) {
        shop.restart_server(faults);
        start();
        click(Ctl::SSCommand1, 1);
        click(Ctl::SSCommand2, 1);
        click_run();
        answer(L"変更開始しますか？", IDYES);
        return answer_all();
    }
    // The run ended with the error report of the number, once, and nothing
    // of it stayed in the database.
    void expect_failed_run(const std::vector<std::wstring>& texts, long number) {
        ASSERT_FALSE(texts.empty());
        EXPECT_NE(texts.back().find(L"エラー番号: " + std::to_wstring(number)), std::wstring::npos)
            << Utf8(texts.back());
        EXPECT_NE(program->exit_code(), 0u);
        EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
        EXPECT_EQ(shop.products(), ShopInstall::kProductsBefore);
        EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);
    }
    // The backups under their final names: each holds its whole table
    // (header and every row, the last line ended); the others are absent,
    // with no .tmp left.
    void expect_backups(const std::vector<const wchar_t*>& written) {
        const std::pair<const wchar_t*, size_t> tables[] = {
            {kMenus, 4}, {kProducts, 2}, {kShop, 1}};
        for (const auto& [name, rows] : tables) {
            EXPECT_FALSE(Exists(ShopInstall::Backup_File(name) + L".tmp")) << Utf8(name);
            if (std::find(written.begin(), written.end(), std::wstring(name)) == written.end()) {
                EXPECT_FALSE(Exists(ShopInstall::Backup_File(name))) << Utf8(name);
                continue;
            }
            const std::string text = Read_Bytes(ShopInstall::Backup_File(name));
            EXPECT_EQ(Crlf_Lines(text), rows + 1) << Utf8(name);
            EXPECT_TRUE(text.ends_with("\r\n")) << Utf8(name);
        }
    }
};

TEST_P(ServerFaultTest, RunEndsWithTheReportAndChangesNothing) {
    const ServerFaultCase& c = GetParam();
    const auto texts = run_with(c.faults);
    ASSERT_EQ(texts.size(), c.messages.size() + 1);
    for (size_t i = 0; i < c.messages.size(); ++i)
        EXPECT_EQ(texts[i], c.messages[i]);
    expect_failed_run(texts, c.number);
    expect_backups(c.written);
}

INSTANTIATE_TEST_SUITE_P(Faults, ServerFaultTest, testing::ValuesIn(kServerFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
