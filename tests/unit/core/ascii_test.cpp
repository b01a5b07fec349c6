// The ASCII digit and letter classes that the URL and URL Pattern parsers
// share: their edges, and bytes, code points and end markers beyond ASCII.

#include <gtest/gtest.h>

#include "core/ascii.h"

namespace {

struct ClassCase {
    const char* label;
    char32_t c;
    bool digit;
    bool alpha;
};

const ClassCase kClasses[] = {
    {"slash_before_0", U'/', false, false},
    {"zero", U'0', true, false},
    {"nine", U'9', true, false},
    {"colon_after_9", U':', false, false},
    {"at_before_A", U'@', false, false},
    {"upper_A", U'A', false, true},
    {"upper_Z", U'Z', false, true},
    {"bracket_after_Z", U'[', false, false},
    {"backtick_before_a", U'`', false, false},
    {"lower_a", U'a', false, true},
    {"lower_z", U'z', false, true},
    {"brace_after_z", U'{', false, false},
    {"nul", U'\0', false, false},
    {"latin_e_acute", U'\u00E9', false, false},
    {"fullwidth_digit_one", U'\uFF11', false, false},
    {"fullwidth_letter_a", U'\uFF41', false, false},
    {"digit_plus_0x10000", U'0' + 0x10000, false, false},
    {"end_marker", static_cast<char32_t>(-1), false, false},
};

TEST(AsciiClasses, OnlyAsciiDigitsAndLettersBelong) {
    for (const ClassCase& c : kClasses) {
        EXPECT_EQ(core::is_ascii_digit(c.c), c.digit) << c.label;
        EXPECT_EQ(core::is_ascii_alpha(c.c), c.alpha) << c.label;
        EXPECT_EQ(core::is_ascii_alphanumeric(c.c), c.digit || c.alpha) << c.label;
    }
}

// The parsers pass bytes as char, which is signed here: a byte of a UTF-8
// sequence is never a digit or a letter, and neither is an int end marker.
TEST(AsciiClasses, BytesBeyondAsciiAndIntEndMarkersBelongToNone) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const char c = static_cast<char>(byte);
        EXPECT_FALSE(core::is_ascii_digit(c)) << byte;
        EXPECT_FALSE(core::is_ascii_alphanumeric(c)) << byte;
        // 0xC1 to 0xDA and 0xE1 to 0xFA are letters but for their high bit.
        EXPECT_FALSE(core::is_ascii_alpha(c)) << byte;
    }
    for (const char c : {'5', 'q', 'Q'}) EXPECT_TRUE(core::is_ascii_alphanumeric(c)) << c;
    constexpr int kEof = -1;
    EXPECT_FALSE(core::is_ascii_alphanumeric(kEof));
}

}  // namespace
