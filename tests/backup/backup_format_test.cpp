// The backup format both ways: text the encoder writes reads back as the
// same text, characters the code page lacks included, and only well-formed
// references are decoded.
#include "backup/backup_format.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

struct RoundTripCase {
    const char* name;
    std::wstring text;
};

std::ostream& operator<<(std::ostream& os, const RoundTripCase& c) {
    return os << c.name;
}

std::wstring repeated(const std::wstring& piece, size_t times) {
    std::wstring s;
    for (size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

const RoundTripCase kRoundTrips[] = {
    {"CodePage", L"カット ｼｬﾝﾌﾟｰ 表参道店～－①?"},
    // An emoji (a surrogate pair), a Korean syllable, a Latin letter with
    // accent.
    {"OutsideTheCodePage", L"a\U0001F600b\uD55C\u00C0c"},
    // Each has a look-alike in the code page that would read back as another
    // character: wave dash, minus, double bar, yen, cent, pound, not.
    {"LookAlikes", L"\u301C\u2212\u2016\u00A5\u00A2\u00A3\u00AC"},
    // References take more bytes than the room the encoder makes a
    // character.
    {"LongRunOutsideTheCodePage", repeated(L"\uD55C", 3000) + repeated(L"\U0001F600", 1000)},
};

class EncoderRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Written twice into one buffer, the second time from what the encoder
// remembered of the first.
TEST_P(EncoderRoundTrip, ReadsBackAsWritten) {
    const std::wstring& text = GetParam().text;
    AnsiEncoder encoder;
    std::string bytes;
    encoder.append(bytes, text);
    encoder.append(bytes, text);
    const auto decoded = Decode_Field(bytes);
    ASSERT_TRUE(decoded) << "bytes the code page does not define";
    EXPECT_TRUE(Decode_References(*decoded) == text + text) << Utf8(*decoded).substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(Texts, EncoderRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeReferencesTest, OnlyWellFormedReferencesAreDecoded) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"&#x1F600;", L"\U0001F600"},
        {L"a&#x3042;b&#x20AC;", L"aあb€"},
        {L"&#x;&#xZZ;&#x41", L"&#x;&#xZZ;&#x41"},
        {L"&#xD800;&#x110000;", L"&#xD800;&#x110000;"},
        {L"&amp;", L"&amp;"},
    };
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(Decode_References(text), decoded) << Utf8(text);
}

} // namespace
