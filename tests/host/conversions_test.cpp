// The value helpers over every kind of field value.
#include "basics/error.h"
#include "host/conversions.h"
#include "support/raised.h"
#include "support/test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace {

// A field value for failure messages: its kind and its text.
std::string shown(const FieldValue& v) {
    static const char* const kinds[] = {"null", "number", "date", "text"};
    return std::string(kinds[v.index()]) + " \"" + Utf8(Value_Text(v)) + "\"";
}

TEST(Environment, AnsiCodePageIs932) {
    // Byte lengths and backup bytes are only right on a Japanese code page.
    ASSERT_EQ(GetACP(), 932u) << "run under LANG=ja_JP.UTF-8 (the scripts set it)";
}

struct ByteLenCase {
    const char* name;
    std::wstring text;
    int16_t bytes;
};
std::ostream& operator<<(std::ostream& os, const ByteLenCase& c) {
    return os << c.name << ": \"" << Utf8(c.text) << "\" is " << c.bytes << " bytes";
}
class GetByteLen : public testing::TestWithParam<ByteLenCase> {};
TEST_P(GetByteLen, CountsAnsiBytes) {
    EXPECT_EQ(Get_ByteLen(GetParam().text), GetParam().bytes);
}
INSTANTIATE_TEST_SUITE_P(Texts, GetByteLen,
                         testing::Values(ByteLenCase{"Empty", L"", 0},
                                         ByteLenCase{"Ascii", L"abc", 3},
                                         ByteLenCase{"FullWidth", L"技術を外税に", 12},
                                         ByteLenCase{"HalfWidthKana", L"ｶｯﾄ", 3},
                                         ByteLenCase{"Mixed", L"A店1", 4}),
                         [](const auto& info) { return info.param.name; });

TEST(GetByteLen, OverflowsAbove32767Bytes) {
    EXPECT_EQ(Get_ByteLen(std::wstring(32767, L'a')), 32767);
    EXPECT_EQ(Error_Number([] { Get_ByteLen(std::wstring(16384, L'技')); }), kErrOverflow);
}

struct CutCase {
    const char* name;
    FieldValue value;
    int16_t length;
    int16_t fill;
    std::wstring expected;
};
std::ostream& operator<<(std::ostream& os, const CutCase& c) {
    return os << c.name << ": " << shown(c.value) << " cut to " << c.length << " bytes, fill "
              << c.fill << ", gives \"" << Utf8(c.expected) << "\"";
}
class CutByteLen : public testing::TestWithParam<CutCase> {};
TEST_P(CutByteLen, CutsWholeCharacters) {
    const auto& c = GetParam();
    EXPECT_EQ(Cut_ByteLen(c.value, c.length, c.fill), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Values, CutByteLen,
    testing::Values(CutCase{"Null", Null{}, 0, kFalse, L""},
                    CutCase{"TrimOnlyAtZero", L"  abc  ", 0, kFalse, L"abc"},
                    CutCase{"ZeroNeverMeasures", std::wstring(20000, L'技'), 0, kFalse,
                            std::wstring(20000, L'技')},
                    CutCase{"StraddlingCharLeftOut", L"技術税", 5, kFalse, L"技術"},
                    CutCase{"FillsMissingBytes", L"技術税", 5, kTrue, L"技術 "},
                    CutCase{"FitsWithoutFill", L"abc", 10, kTrue, L"abc"},
                    CutCase{"Number", 12.5, 0, kFalse, L"12.5"},
                    CutCase{"Date", DateTime{2019, 10, 1}, 0, kFalse, L"2019/10/01"},
                    CutCase{"ExactFit", L"ab技", 4, kFalse, L"ab技"}),
    [](const auto& info) { return info.param.name; });

struct DateCase {
    const char* name;
    FieldValue value;
    std::wstring expected;
};
std::ostream& operator<<(std::ostream& os, const DateCase& c) {
    return os << c.name << ": " << shown(c.value) << " gives \"" << Utf8(c.expected) << "\"";
}
class FmtDate : public testing::TestWithParam<DateCase> {};
TEST_P(FmtDate, GivesYearMonthDayOrEmpty) {
    EXPECT_EQ(Fmt_Date(GetParam().value, L"yyyy/mm/dd"), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Values, FmtDate,
    testing::Values(
        DateCase{"Null", Null{}, L""}, DateCase{"Empty", L"", L""},
        DateCase{"Letters", L"abc", L""}, DateCase{"Slashes", L"2019/10/01", L"2019/10/01"},
        DateCase{"Dashes", L"2019-10-01", L"2019/10/01"},
        DateCase{"ShortParts", L"2019/1/5", L"2019/01/05"},
        DateCase{"WithTime", L"2019/10/01 10:30", L"2019/10/01"},
        DateCase{"WithSeconds", L"2019-10-01 10:30:15", L"2019/10/01"},
        DateCase{"ServerFraction", L"2019-10-01 00:00:00.000", L"2019/10/01"},
        DateCase{"DateTimeValue", DateTime{2019, 10, 1, 10, 30, 0}, L"2019/10/01"},
        DateCase{"NotADay", L"2019/02/30", L""}, DateCase{"MixedSeparators", L"2019/10-01", L""},
        DateCase{"TrailingJunk", L"2019/10/01x", L""},
        DateCase{"BadTime", L"2019/10/01 25:00", L""}, DateCase{"NumberIsNoDate", 43739.0, L""}),
    [](const auto& info) { return info.param.name; });

struct IntCase {
    const char* name;
    FieldValue value;
    int16_t expected;
};
std::ostream& operator<<(std::ostream& os, const IntCase& c) {
    return os << c.name << ": " << shown(c.value) << " gives " << c.expected;
}
class ToInt : public testing::TestWithParam<IntCase> {};
TEST_P(ToInt, ConvertsWithBankersRounding) {
    EXPECT_EQ(To_Int(GetParam().value), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Values, ToInt,
    testing::Values(IntCase{"Null", Null{}, 0}, IntCase{"Empty", L"", 0},
                    IntCase{"Letters", L"abc", 0}, IntCase{"Text", L"12", 12},
                    IntCase{"SpacedText", L" -7 ", -7}, IntCase{"HalfToEvenDown", 2.5, 2},
                    IntCase{"HalfToEvenUp", 3.5, 4}, IntCase{"TextHalf", L"-2.5", -2},
                    IntCase{"Fraction", 2.6, 3}, IntCase{"Min", -32768.0, -32768},
                    IntCase{"Max", L"32767", 32767}, IntCase{"Exponent", L"1e3", 1000},
                    IntCase{"DateIsNotNumeric", DateTime{2019, 10, 1}, 0},
                    IntCase{"HalfBelowMinRoundsIn", -32768.5, -32768}),
    [](const auto& info) { return info.param.name; });

TEST(ToInt, OverflowsOutside16Bits) {
    for (const FieldValue& v :
         {FieldValue(40000.0), FieldValue(L"32768"), FieldValue(-32769.0), FieldValue(L"1e10")})
        EXPECT_EQ(Error_Number([&] { To_Int(v); }), kErrOverflow) << Utf8(Value_Text(v));
}

struct SplitCase {
    const char* name;
    std::wstring text, separator;
    int16_t mode;
    int16_t result;
    std::wstring left, right;
};
std::ostream& operator<<(std::ostream& os, const SplitCase& c) {
    return os << c.name << ": \"" << Utf8(c.text) << "\" at \"" << Utf8(c.separator) << "\", mode "
              << c.mode << ", gives " << c.result << ", \"" << Utf8(c.left) << "\" and \""
              << Utf8(c.right) << "\"";
}
class SplitStr : public testing::TestWithParam<SplitCase> {};
TEST_P(SplitStr, SplitsAtFirstOrLast) {
    const auto& c = GetParam();
    std::wstring left = L"old", right = L"old";
    EXPECT_EQ(Split_Str(c.text, c.separator, left, right, c.mode), c.result);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
}
INSTANTIATE_TEST_SUITE_P(
    Values, SplitStr,
    testing::Values(SplitCase{"Last", L"C:\\WINDOWS\\system32", L"\\", kSplitLast, kTrue,
                              L"C:\\WINDOWS", L"system32"},
                    SplitCase{"First", L"C:\\WINDOWS\\system32", L"\\", kSplitFirst, kTrue, L"C:",
                              L"WINDOWS\\system32"},
                    SplitCase{"Absent", L"abc", L".", kSplitFirst, kTrue, L"abc", L""},
                    SplitCase{"AbsentKeepsSpaces", L" abc ", L".", kSplitLast, kTrue, L" abc ",
                              L""},
                    SplitCase{"Spaces", L"   ", L".", kSplitFirst, kFalse, L"", L""},
                    SplitCase{"Empty", L"", L".", kSplitLast, kFalse, L"", L""},
                    SplitCase{"BadMode", L"a.b", L".", 1, kFalse, L"", L""},
                    SplitCase{"NonOverlapping", L"aaa", L"aa", kSplitLast, kTrue, L"", L"a"},
                    SplitCase{"TrailingSeparator", L"C:\\", L"\\", kSplitLast, kTrue, L"C:", L""}),
    [](const auto& info) { return info.param.name; });

TEST(SplitStr, OverflowsPastSixteenBitPositions) {
    std::wstring left, right;
    EXPECT_THROW(Split_Str(std::wstring(32767, L'a') + L"\\", L"\\", left, right, kSplitFirst),
                 AppError);
}

struct TrimCase {
    const char* name;
    FieldValue value;
    std::wstring find, replacement, expected;
};
std::ostream& operator<<(std::ostream& os, const TrimCase& c) {
    return os << c.name << ": " << shown(c.value) << ", \"" << Utf8(c.find) << "\" to \""
              << Utf8(c.replacement) << "\", gives \"" << Utf8(c.expected) << "\"";
}
class TrimChar : public testing::TestWithParam<TrimCase> {};
TEST_P(TrimChar, ReplacesThenTrims) {
    const auto& c = GetParam();
    EXPECT_EQ(Trim_Char(c.value, c.find, c.replacement), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Values, TrimChar,
    testing::Values(TrimCase{"Null", Null{}, L"", L" ", L""},
                    TrimCase{"NulBuffer", std::wstring(L"SV01\0\0\0   ", 10), L"", L" ", L"SV01"},
                    TrimCase{"InnerNulBecomesSpace", std::wstring(L"a\0b", 3), L"", L" ", L"a b"},
                    TrimCase{"TwoCharFindChangesNothing", L" a,,b ", L",,", L"-", L"a,,b"},
                    TrimCase{"FirstCharOfReplacement", L"a,b", L",", L"-+", L"a-b"},
                    TrimCase{"EmptyReplacementKeepsText", L"a,b", L",", L"", L"a,b"}),
    [](const auto& info) { return info.param.name; });

// Exact numbers keep every digit; only the zeros the scale adds go.
TEST(ExactNumberText, KeepsEveryDigitAndDropsTrailingZeros) {
    const std::pair<const wchar_t*, std::optional<std::wstring>> cases[] = {
        {L"9007199254740993", L"9007199254740993"},
        {L"12345678901234.5678", L"12345678901234.5678"},
        {L"1234.5000", L"1234.5"},
        {L"1234.0000", L"1234"},
        {L"100", L"100"},
        {L"-0.5000", L"-0.5"},
        {L".5000", L"0.5"},
        {L"-.25", L"-0.25"},
        {L"-0.0000", L"0"},
        {L"1e5", std::nullopt},
        {L"abc", std::nullopt},
        {L"", std::nullopt},
        {L".", std::nullopt},
        {L"-", std::nullopt},
        {L"1.2.3", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Exact_Number_Text(text), expected) << Utf8(text);
}

} // namespace
