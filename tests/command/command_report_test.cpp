// The /out file as the desk's scripts read it: the values in their order,
// then message= and exit_code=, each text on one line.
#include "command/command_report.h"

#include "basics/text.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kFolder = L"C:\\zenowa_report";

// A line break in a text is one space in the file, a CR or LF or TAB alone
// one space too (the record writes its own lines with two for a CR LF).
TEST(CommandReport, OutFileHoldsEveryTextOnOneLine) {
    Remove_Tree(kFolder);
    ScopedDir folder(kFolder);
    const std::wstring out = kFolder + L"\\out.txt";
    {
        Command_Report report;
        ASSERT_TRUE(report.Open(out));
        report.Value(L"what", L"実行\r\n技術=内税\t丸め");
        report.Text(L"一行目\r\n二行目");
        report.Text(L"a\rb\nc");
        EXPECT_EQ(report.Finish(4), 4);
    } // the file closed
    EXPECT_EQ(Read_Bytes(out), To_Utf8(L"what=実行 技術=内税 丸め\r\n"
                                       L"message=一行目 二行目 / a b c\r\n"
                                       L"exit_code=4\r\n"));
}

} // namespace
