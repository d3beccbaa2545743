#pragma once
// A field value as a database field or an expression yields it: null, a
// number, a date-time or text. The value helpers and the database client
// both speak this type.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const DateTime&) const = default;
};

struct Null {
    bool operator==(const Null&) const = default;
};

using FieldValue = std::variant<Null, double, DateTime, std::wstring>;

inline bool Is_Null(const FieldValue& v) {
    return std::holds_alternative<Null>(v);
}

// The value's text as the data-access layer shows it by default (numbers in
// shortest form, dates as yyyy/mm/dd with the time when there is one).
std::wstring Value_Text(const FieldValue& v);

// The shortcut of a driver's text: true when Value_Text prints the value
// the text reads as (a number, a date) exactly as the text is, so that the
// bulk of a table's values need not be read and printed again. A number
// qualifies when its text is the shortest that reads back as the same
// double, in Value_Text's notation: a whole number of up to 15 digits, or a
// decimal of up to 15 significant digits without trailing zeros and at most
// three zeros after the point before the first digit (two such decimals
// never read as the same double). A date qualifies as yyyy/mm/dd, which
// prints as it reads, as a date or (when it is none) as text.
bool Prints_As_Number_Text(const std::wstring& text);
bool Prints_As_Date_Text(const std::wstring& text);

// Reads the date forms a Japanese Windows takes for dates: yyyy/m/d or
// yyyy-m-d, optionally followed by a time h:mm[:ss[.fff]]; nullopt otherwise.
std::optional<DateTime> Parse_DateText(const std::wstring& text);

// An exact number (integer, decimal, money) as a driver prints it, with the
// zeros after the point that only the column's scale brings dropped
// ("1234.5000" as 1234.5, "1234.0000" as 1234, ".5" as 0.5): every digit of
// a bigint or a decimal(19,4) stays, which a double would not keep. nullopt
// when the text is no plain decimal.
std::optional<std::wstring> Exact_Number_Text(const std::wstring& text);
// Appends Exact_Number_Text's text to out without copies; false, with out
// unchanged, when the text is no plain decimal.
bool Append_Exact_Number_Text(std::wstring& out, const std::wstring& text);
