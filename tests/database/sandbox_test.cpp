// The statement adaptation of sandbox connections, over the table of texts
// that the TDS test server's adaptation is tested against too.
#include "database/sandbox_statement.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <sstream>
#include <vector>

namespace {

struct AdaptCase {
    std::string name;
    std::wstring own_db;
    std::wstring sql;
    std::wstring expected;
};
std::ostream& operator<<(std::ostream& os, const AdaptCase& c) {
    return os << Utf8(c.sql) << " on " << Utf8(c.own_db);
}

std::wstring from_utf8(const std::string& s) {
    if (s.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// The cases shared with the TDS test server's adaptation: blocks of "name",
// "own", "sql" and "out" lines (the text after the key and one space).
std::vector<AdaptCase> load_cases() {
    std::istringstream in(Read_Bytes(from_utf8(ZENOWA_TEST_DATA "/sandbox_adaptation.txt")));
    std::vector<AdaptCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "name")
            cases.push_back({value, L"", L"", L""});
        else if (cases.empty())
            continue;
        else if (key == "own")
            cases.back().own_db = from_utf8(value);
        else if (key == "sql")
            cases.back().sql = from_utf8(value);
        else if (key == "out")
            cases.back().expected = from_utf8(value);
    }
    return cases;
}

const std::vector<AdaptCase> kCases = load_cases();

class AdaptSandboxStatement : public testing::TestWithParam<AdaptCase> {};

TEST_P(AdaptSandboxStatement, Adapts) {
    EXPECT_EQ(Adapt_Sandbox_Statement(GetParam().sql, GetParam().own_db), GetParam().expected);
}

TEST(AdaptSandboxStatementTable, IsRead) {
    EXPECT_GE(kCases.size(), 15u);
}

INSTANTIATE_TEST_SUITE_P(Texts, AdaptSandboxStatement, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

} // namespace
