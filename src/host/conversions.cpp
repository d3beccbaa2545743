#include "host/conversions.h"

#include "basics/error.h"
#include "win32/system.h"

#include <cfenv>
#include <cmath>
#include <cwctype>
#include <optional>

namespace {

std::wstring trim_spaces(const std::wstring& s) {
    const auto first = s.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return L"";
    const auto last = s.find_last_not_of(L' ');
    return s.substr(first, last - first + 1);
}

[[noreturn]] void overflow() {
    throw AppError(kErrOverflow, L"オーバーフローしました。");
}

// A text that reads as a number: optional sign, digits with an optional
// decimal point, optional exponent, spaces around.
std::optional<double> parse_number(const std::wstring& text) {
    const std::wstring s = trim_spaces(text);
    size_t pos = 0, digits = 0;
    if (pos < s.size() && (s[pos] == L'+' || s[pos] == L'-'))
        ++pos;
    while (pos < s.size() && std::iswdigit(s[pos]))
        ++pos, ++digits;
    if (pos < s.size() && s[pos] == L'.') {
        ++pos;
        while (pos < s.size() && std::iswdigit(s[pos]))
            ++pos, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (pos < s.size() && (s[pos] == L'e' || s[pos] == L'E')) {
        if (++pos < s.size() && (s[pos] == L'+' || s[pos] == L'-'))
            ++pos;
        const size_t exp_digits = pos;
        while (pos < s.size() && std::iswdigit(s[pos]))
            ++pos;
        if (pos == exp_digits)
            return std::nullopt;
    }
    if (pos != s.size())
        return std::nullopt;
    return std::wcstod(s.c_str(), nullptr);
}

} // namespace

int16_t Get_ByteLen(const std::wstring& text) {
    const size_t bytes = To_Ansi(text).size();
    if (bytes > 32767)
        overflow();
    return static_cast<int16_t>(bytes);
}

std::wstring Cut_ByteLen(const FieldValue& value, int16_t length, int16_t fill) {
    if (Is_Null(value))
        return L"";
    const std::wstring s = trim_spaces(Value_Text(value));
    if (length == 0 || Get_ByteLen(s) <= length)
        return s;
    size_t n = 0;
    while (n < s.size() && Get_ByteLen(s.substr(0, n + 1)) <= length)
        ++n;
    std::wstring result = s.substr(0, n);
    if (fill != kFalse)
        result.append(length - Get_ByteLen(result), L' ');
    return result;
}

std::wstring Fmt_Date(const FieldValue& value, const std::wstring& format) {
    std::optional<DateTime> date;
    if (auto* t = std::get_if<DateTime>(&value))
        date = *t;
    else if (auto* s = std::get_if<std::wstring>(&value))
        date = Parse_DateText(*s);
    if (!date)
        return L"";
    std::wstring out;
    wchar_t buf[8];
    for (size_t i = 0; i < format.size();) {
        if (format.compare(i, 4, L"yyyy") == 0) {
            std::swprintf(buf, 8, L"%04d", date->year);
            out += buf, i += 4;
        } else if (format.compare(i, 2, L"mm") == 0) {
            std::swprintf(buf, 8, L"%02d", date->month);
            out += buf, i += 2;
        } else if (format.compare(i, 2, L"dd") == 0) {
            std::swprintf(buf, 8, L"%02d", date->day);
            out += buf, i += 2;
        } else {
            out += format[i++];
        }
    }
    return out;
}

int16_t To_Int(const FieldValue& value) {
    std::optional<double> number;
    if (auto* d = std::get_if<double>(&value))
        number = *d;
    else if (auto* s = std::get_if<std::wstring>(&value))
        number = parse_number(*s);
    if (!number)
        return 0;
    // Halves go to the even neighbour: nearbyint in the default rounding mode.
    const double rounded = std::nearbyint(*number);
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        overflow();
    return static_cast<int16_t>(rounded);
}

int16_t Split_Str(const std::wstring& text, const std::wstring& separator, std::wstring& left,
                  std::wstring& right, int16_t mode) {
    left.clear();
    right.clear();
    if (trim_spaces(text).empty())
        return kFalse;
    if (mode != kSplitFirst && mode != kSplitLast)
        return kFalse;
    auto checked_find = [&](size_t from) {
        const size_t at = text.find(separator, from);
        // Positions are 16-bit: a separator ending beyond 32767 overflows.
        if (at != std::wstring::npos && at + 1 + separator.size() > 32767)
            overflow();
        return at;
    };
    size_t at = checked_find(0);
    if (at == std::wstring::npos) {
        left = text;
        return kTrue;
    }
    if (mode == kSplitLast) {
        for (size_t next; (next = checked_find(at + separator.size())) != std::wstring::npos;)
            at = next;
    }
    left = text.substr(0, at);
    right = text.substr(at + separator.size());
    return kTrue;
}

std::wstring Trim_Char(const FieldValue& value, const std::wstring& find,
                       const std::wstring& replacement) {
    std::wstring text = Is_Null(value) ? L"" : Value_Text(value);
    const std::wstring target = find.empty() ? std::wstring(1, L'\0') : find;
    if (!replacement.empty() && target.size() == 1) {
        for (auto& c : text)
            if (c == target[0])
                c = replacement[0];
    }
    return trim_spaces(text);
}

std::wstring Int_Text(int16_t n) {
    return std::to_wstring(n);
}
