#include "basics/value.h"

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>

namespace {

// Shortest text that reads back as the same number, at most 15 significant
// digits, as the data-access layer prints a double.
std::wstring number_text(double d) {
    if (d == std::floor(d) && std::fabs(d) < 1e15) {
        wchar_t buf[32];
        std::swprintf(buf, 32, L"%.0f", d);
        return buf;
    }
    wchar_t buf[64];
    for (int precision = 1; precision <= 15; ++precision) {
        std::swprintf(buf, 64, L"%.*g", precision, d);
        if (std::wcstod(buf, nullptr) == d)
            return buf;
    }
    return buf;
}

std::wstring date_text(const DateTime& t) {
    wchar_t buf[32];
    if (t.hour == 0 && t.minute == 0 && t.second == 0)
        std::swprintf(buf, 32, L"%04d/%02d/%02d", t.year, t.month, t.day);
    else
        std::swprintf(buf, 32, L"%04d/%02d/%02d %d:%02d:%02d", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
    return buf;
}

bool valid_date(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Reads 1 to max_digits digits at pos; nullopt when there are none.
std::optional<int> read_number(const std::wstring& s, size_t& pos, size_t max_digits) {
    const size_t start = pos;
    int n = 0;
    while (pos < s.size() && pos - start < max_digits && std::iswdigit(s[pos]))
        n = n * 10 + (s[pos++] - L'0');
    if (pos == start)
        return std::nullopt;
    return n;
}

// The number of decimal digits from position from on.
size_t digits_from(const std::wstring& s, size_t from) {
    size_t i = from;
    while (i < s.size() && s[i] >= L'0' && s[i] <= L'9')
        ++i;
    return i - from;
}

} // namespace

std::optional<DateTime> Parse_DateText(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L' ');
    const std::wstring s = first == std::wstring::npos
                               ? L""
                               : text.substr(first, text.find_last_not_of(L' ') + 1 - first);
    size_t pos = 0;
    DateTime t;
    const auto y = read_number(s, pos, 4);
    if (!y || pos != 4 || pos >= s.size() || (s[pos] != L'/' && s[pos] != L'-'))
        return std::nullopt;
    const wchar_t sep = s[pos++];
    const auto m = read_number(s, pos, 2);
    if (!m || pos >= s.size() || s[pos++] != sep)
        return std::nullopt;
    const auto d = read_number(s, pos, 2);
    if (!d || !valid_date(*y, *m, *d))
        return std::nullopt;
    t.year = *y, t.month = *m, t.day = *d;
    if (pos == s.size())
        return t;
    if (s[pos] != L' ' && s[pos] != L'T')
        return std::nullopt;
    do
        ++pos;
    while (pos < s.size() && s[pos] == L' ');
    const auto h = read_number(s, pos, 2);
    if (!h || pos >= s.size() || s[pos++] != L':')
        return std::nullopt;
    const auto mi = read_number(s, pos, 2);
    std::optional<int> sec = 0;
    if (mi && pos < s.size() && s[pos] == L':') {
        ++pos;
        sec = read_number(s, pos, 2);
        // Fractions of a second, as servers print them, are dropped.
        if (sec && pos < s.size() && s[pos] == L'.' && !read_number(s, ++pos, 9))
            return std::nullopt;
    }
    if (!mi || !sec || pos != s.size() || *h > 23 || *mi > 59 || *sec > 59)
        return std::nullopt;
    t.hour = *h, t.minute = *mi, t.second = *sec;
    return t;
}

std::wstring Value_Text(const FieldValue& v) {
    if (auto* d = std::get_if<double>(&v))
        return number_text(*d);
    if (auto* t = std::get_if<DateTime>(&v))
        return date_text(*t);
    if (auto* s = std::get_if<std::wstring>(&v))
        return *s;
    return L"";
}

bool Prints_As_Number_Text(const std::wstring& s) {
    const size_t sign = !s.empty() && s[0] == L'-' ? 1 : 0;
    const size_t whole = digits_from(s, sign);
    if (whole == 0 || (whole > 1 && s[sign] == L'0'))
        return false;
    if (sign + whole == s.size())
        return whole <= 15 && !(sign && s[sign] == L'0');
    const size_t point = sign + whole;
    const size_t fraction = digits_from(s, point + 1);
    if (s[point] != L'.' || fraction == 0 || point + 1 + fraction != s.size() || s.back() == L'0')
        return false;
    if (s[sign] != L'0')
        return whole + fraction <= 15;
    const size_t zeros = s.find_first_not_of(L'0', point + 1) - (point + 1);
    return zeros <= 3 && fraction - zeros <= 15;
}

bool Prints_As_Date_Text(const std::wstring& s) {
    return s.size() == 10 && s[4] == L'/' && s[7] == L'/' && digits_from(s, 0) == 4 &&
           digits_from(s, 5) == 2 && digits_from(s, 8) == 2;
}

bool Append_Exact_Number_Text(std::wstring& out, const std::wstring& s) {
    const size_t sign = !s.empty() && s[0] == L'-' ? 1 : 0;
    const size_t whole = digits_from(s, sign);
    size_t end = sign + whole;
    const bool point = end < s.size() && s[end] == L'.';
    if (point)
        end += 1 + digits_from(s, end + 1);
    if (end != s.size() || end == sign || (whole == 0 && end == sign + 1))
        return false;
    size_t last = s.size();
    if (point) {
        while (s[last - 1] == L'0')
            --last;
        if (s[last - 1] == L'.')
            --last;
    }
    const size_t from = out.size();
    out.append(s, 0, sign);
    if (whole == 0)
        out += L'0'; // ".5" as "0.5"
    out.append(s, sign, last - sign);
    if (out.compare(from, std::wstring::npos, L"-0") == 0) {
        out.resize(from);
        out += L'0';
    }
    return true;
}

std::optional<std::wstring> Exact_Number_Text(const std::wstring& text) {
    std::wstring out;
    if (!Append_Exact_Number_Text(out, text))
        return std::nullopt;
    return out;
}
