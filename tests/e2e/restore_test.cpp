// zenowa.exe /restore on a sandbox shop after a run made with the exe: the
// confirmation, the shop's rows given back, and ZENOWA.LOG's lines.
#include "support/shop_program.h"
#include "window/layout.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

constexpr DWORD kWait = 60000;
constexpr size_t kTimeChars = 20; // "yyyy/mm/dd hh:mm:ss "

class RestoreExeTest : public ShopProgramTest {
  protected:
    void start(const std::wstring& arguments = {}) { start_program(arguments); }
    // The next message box's text, answered with the button.
    std::wstring answer(int button) {
        const HWND box = program->wait_for_message_box(kWait);
        if (!box)
            return L"(no message box)";
        const std::wstring text = Message_Text(box);
        Press(box, button);
        for (int i = 0; i < 100 && IsWindow(box) && IsWindowVisible(box); ++i)
            Sleep(50);
        return text;
    }
    // Menus and products inclusive chosen in the window and "実行" clicked;
    // the confirmation is up next.
    void choose_inclusive_and_run() {
        start();
        const HWND window = program->wait_for_main_window(kWait);
        ASSERT_TRUE(window);
        Click(GetDlgItem(window, Control_Id(Ctl::SSCommand1, 1)));
        Click(GetDlgItem(window, Control_Id(Ctl::SSCommand2, 1)));
        Click_Later(GetDlgItem(window, Control_Id(Ctl::SSCommand4, 0)));
    }
    // Menus and products inclusive, through the window.
    void run() {
        ASSERT_NO_FATAL_FAILURE(choose_inclusive_and_run());
        EXPECT_EQ(answer(IDYES), L"変更開始しますか？");
        answer(IDOK);
        ASSERT_TRUE(program->wait_for_end(kWait));
    }
    // ZENOWA.LOG's lines, each without its start time.
    std::vector<std::wstring> log_lines() {
        const std::string bytes = Read_Bytes(ShopInstall::Backup_File(L"ZENOWA.LOG"));
        std::vector<std::wstring> lines;
        for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            lines.push_back(From_Ansi(bytes.substr(start, end - start)).substr(kTimeChars));
        return lines;
    }
};

bool has(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

bool ends_with(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(RestoreExeTest, RestoreUndoesTheRunAndBothAreRecorded) {
    // The run stamps menus 1 and 2; menu 2, stamped already, keeps its
    // values, so only menu 1 has any to get back.
    run();
    ASSERT_NE(shop.menus(), ShopInstall::kMenusBefore);

    start(L"/Restore");
    const std::wstring question = answer(IDYES);
    EXPECT_TRUE(has(question, L"バックアップから元に戻しますか？")) << Utf8(question);
    EXPECT_TRUE(has(question, L"\r\n技術：1件\r\n　MTGIJU10%.CSV（")) << Utf8(question);
    EXPECT_TRUE(has(question, L"）\r\n店販：1件\r\n　MTTENP10%.CSV（")) << Utf8(question);
    EXPECT_TRUE(has(question, L"前回の実行：\r\n")) << Utf8(question);
    EXPECT_TRUE(has(question, L" 実行 技術=内税 店販=内税 丸め=変更なし 店舗=12 "))
        << Utf8(question);
    EXPECT_EQ(answer(IDOK), L"元に戻しました\r\n技術：1件\r\n店販：1件\r\n店舗：1件");
    ASSERT_TRUE(program->wait_for_end(kWait));
    EXPECT_EQ(program->exit_code(), 0u);
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(shop.products(), ShopInstall::kProductsBefore);
    EXPECT_EQ(shop.shop_row(), ShopInstall::kShopBefore);

    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(
        lines[0].starts_with(L"実行 技術=内税 店販=内税 丸め=変更なし 店舗=12 コンピューター="))
        << Utf8(lines[0]);
    EXPECT_TRUE(ends_with(lines[0], L" MTGIJU=2件(バックアップ作成) MTTENP=1件(バックアップ作成)"
                                    L" MTMISE=1件(バックアップ作成) 完了"))
        << Utf8(lines[0]);
    EXPECT_TRUE(lines[1].starts_with(L"復元 店舗=12 コンピューター=")) << Utf8(lines[1]);
    EXPECT_TRUE(ends_with(lines[1], L" MTGIJU=1件(MTGIJU10%.CSVから、変更前をMTGIJU10%_1.CSVに保存)"
                                    L" MTTENP=1件(MTTENP10%.CSVから、変更前をMTTENP10%_1.CSVに保存)"
                                    L" MTMISE=1件(MTMISE10%.CSVから、変更前をMTMISE10%_1.CSVに保存)"
                                    L" 完了"))
        << Utf8(lines[1]);

    // いいえ changes nothing and adds no line.
    start(L"-restore");
    EXPECT_TRUE(has(answer(IDNO), L"MTGIJU10%_1.CSV"));
    ASSERT_TRUE(program->wait_for_end(kWait));
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_EQ(log_lines().size(), 2u);
}

// A run that fails is recorded with its error; its backups are there, no
// row changed.
TEST_F(RestoreExeTest, FailedRunIsRecorded) {
    shop.sandbox().run(ShopInstall::kServer, L"mstori",
                       L"ALTER TABLE MTTENP RENAME COLUMN TaxFlg TO TaxKbn");
    ASSERT_NO_FATAL_FAILURE(choose_inclusive_and_run());
    answer(IDYES);
    EXPECT_TRUE(has(answer(IDOK), L"エラー番号"));
    ASSERT_TRUE(program->wait_for_end(kWait));
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        has(lines[0], L" MTGIJU=0件(バックアップ作成) MTTENP=0件(バックアップ作成) エラー "))
        << Utf8(lines[0]);
    EXPECT_TRUE(has(lines[0], L"TaxFlg")) << Utf8(lines[0]);
    EXPECT_FALSE(has(lines[0], L"\r")) << Utf8(lines[0]);
}

// No backup file: said so, nothing changed, nothing recorded.
TEST_F(RestoreExeTest, NoBackupsSaysSo) {
    start(L"-RESTORE");
    EXPECT_EQ(answer(IDOK), L"バックアップファイルがありません\r\n終了します");
    ASSERT_TRUE(program->wait_for_end(kWait));
    EXPECT_EQ(program->exit_code(), 0u);
    EXPECT_EQ(shop.menus(), ShopInstall::kMenusBefore);
    EXPECT_FALSE(Exists(ShopInstall::Backup_File(L"ZENOWA.LOG")));
}

} // namespace
