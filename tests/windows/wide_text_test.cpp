/*
 * Checks conversion between UTF-16 wide strings and UTF-8. Well-formed texts must come out the
 * same through to_utf8, to_utf8_strict and to_wide. An unpaired surrogate becomes U+FFFD in
 * to_utf8, while to_utf8_strict returns nullopt for it. Ill-formed UTF-8 must give one U+FFFD for
 * each maximal bad subpart. The parameterised suites print each case and name each instance by its
 * label.
 */
#include "platform/wide_text_windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* label;
    std::wstring utf16;
    std::string utf8;
};

void PrintTo(const Case& value, std::ostream* out) {
    *out << value.label;
}

// Well-formed texts, which go both ways unchanged.
const Case kRoundTrips[] = {
    {"empty", L"", ""},
    {"ascii", L"Zelpo Parvel Ticket", "Zelpo Parvel Ticket"},
    {"two_byte", L"Impresi\u00f3n \u00b7 USB001", "Impresi\xC3\xB3n \xC2\xB7 USB001"},
    {"three_byte", L"\u20ac\uFFFD", "\xE2\x82\xAC\xEF\xBF\xBD"},
    {"surrogate_pair", L"\xD83D\xDDA8", "\xF0\x9F\x96\xA8"},  // U+1F5A8 printer
};

class RoundTrip : public testing::TestWithParam<Case> {};

TEST_P(RoundTrip, BothWays) {
    EXPECT_EQ(platform::to_utf8(GetParam().utf16), GetParam().utf8);
    EXPECT_EQ(platform::to_utf8_strict(GetParam().utf16), GetParam().utf8);
    EXPECT_EQ(platform::to_wide(GetParam().utf8), GetParam().utf16);
}

INSTANTIATE_TEST_SUITE_P(WideText, RoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<Case>& param_info) {
                             return std::string(param_info.param.label);
                         });

// Each string is built with an explicit length, so it holds exactly the listed code units.
const Case kUnpairedSurrogates[] = {
    {"lone_high_at_end", std::wstring(L"ab\xD800", 3), "ab\xEF\xBF\xBD"},
    {"lone_low", std::wstring(L"\xDC00x", 2), "\xEF\xBF\xBDx"},
    {"reversed_pair", std::wstring(L"\xDC00\xD800", 2), "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"high_before_ascii", std::wstring(L"\xDBFFz", 2), "\xEF\xBF\xBDz"},
};

class UnpairedSurrogate : public testing::TestWithParam<Case> {};

TEST_P(UnpairedSurrogate, BecomesReplacementOrFailsWhenStrict) {
    EXPECT_EQ(platform::to_utf8(GetParam().utf16), GetParam().utf8);
    EXPECT_EQ(platform::to_utf8_strict(GetParam().utf16), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(WideText, UnpairedSurrogate, testing::ValuesIn(kUnpairedSurrogates),
                         [](const testing::TestParamInfo<Case>& param_info) {
                             return std::string(param_info.param.label);
                         });

TEST(WideText, IllFormedUtf8BecomesOneReplacementPerMaximalSubpart) {
    // E2 82 starts a three-byte sequence that 'z' cuts short, so the two bytes together become a
    // single U+FFFD.
    EXPECT_EQ(platform::to_wide("a\xE2\x82z"), L"a\uFFFDz");
    // None of these bytes can begin a valid sequence (C0 could only start an overlong form), so
    // each byte gives its own replacement, three in all.
    EXPECT_EQ(platform::to_wide("\xFF\xC0\x80"), L"\uFFFD\uFFFD\uFFFD");
    // After ED the next byte must be below A0, so ED is a subpart alone and A0 and 80 are stray
    // continuation bytes: three replacements.
    EXPECT_EQ(platform::to_wide("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
}

}  // namespace
