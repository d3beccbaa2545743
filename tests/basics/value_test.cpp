// The shortcut for a driver's text against Value_Text: every text the
// shortcut passes through unprinted must be the text Value_Text prints.
#include "basics/value.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

enum class Kind { Number, Date };

struct ShortcutCase {
    const char* name;
    Kind kind;
    const wchar_t* text; // as a driver gives it
    bool taken;          // passed through as it is
};
std::ostream& operator<<(std::ostream& os, const ShortcutCase& c) {
    return os << c.name << ": " << (c.kind == Kind::Number ? "number " : "date ") << "\""
              << Utf8(c.text) << "\"" << (c.taken ? " passed through" : " printed again");
}

// The value a driver's text stands for, as the recordset types it.
FieldValue value_of(const ShortcutCase& c) {
    if (c.kind == Kind::Number)
        return std::wcstod(c.text, nullptr);
    if (auto date = Parse_DateText(c.text))
        return *date;
    return std::wstring(c.text);
}

class PrintShortcut : public testing::TestWithParam<ShortcutCase> {};
TEST_P(PrintShortcut, TakesOnlyWhatValueTextPrintsAlike) {
    const ShortcutCase& c = GetParam();
    const bool taken =
        c.kind == Kind::Number ? Prints_As_Number_Text(c.text) : Prints_As_Date_Text(c.text);
    EXPECT_EQ(taken, c.taken);
    if (taken) {
        EXPECT_EQ(Utf8(Value_Text(value_of(c))), Utf8(c.text));
    }
}

const ShortcutCase kShortcutCases[] = {
    {"Zero", Kind::Number, L"0", true},
    {"Whole", Kind::Number, L"-1234", true},
    {"FifteenDigits", Kind::Number, L"999999999999999", true},
    {"SixteenDigits", Kind::Number, L"1234567890123456", false},
    {"NegativeZero", Kind::Number, L"-0", false},
    {"LeadingZero", Kind::Number, L"012", false},
    {"Decimal", Kind::Number, L"-1234567.5", true},
    {"FifteenSignificant", Kind::Number, L"12345678901234.5", true},
    {"SixteenSignificant", Kind::Number, L"123456789012345.6", false},
    {"SmallFraction", Kind::Number, L"0.123456789012345", true},
    {"ThreeZerosAfterPoint", Kind::Number, L"0.0001", true},
    {"FourZerosAfterPoint", Kind::Number, L"0.00001", false},
    {"TrailingZero", Kind::Number, L"1.50", false},
    {"PointWithoutDigits", Kind::Number, L"1.", false},
    {"NoWholeDigit", Kind::Number, L".5", false},
    {"Exponent", Kind::Number, L"1e5", false},
    {"Empty", Kind::Number, L"", false},
    {"SignAlone", Kind::Number, L"-", false},
    {"Date", Kind::Date, L"2026/12/12", true},
    {"NoSuchDay", Kind::Date, L"2026/02/30", true},
    {"DateWithTime", Kind::Date, L"2026/12/12 10:30:00", false},
    {"DashedDate", Kind::Date, L"2026-12-12", false},
    {"ShortMonth", Kind::Date, L"2026/1/05", false},
};
INSTANTIATE_TEST_SUITE_P(Texts, PrintShortcut, testing::ValuesIn(kShortcutCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
