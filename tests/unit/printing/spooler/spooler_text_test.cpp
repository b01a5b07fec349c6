// Printer-name text rules: White_Space trimming and UTF-8 made valid.

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

#include "printing/spooler/spooler_text.h"
#include "tests/unit/printing/spooler/case_label.h"

namespace spooler_test {
namespace {

TEST(UnicodeWhiteSpace, AgreesWithIcuOnEveryCodePoint) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        ASSERT_EQ(printing::spooler::is_unicode_white_space(static_cast<char32_t>(c)),
                  u_isUWhiteSpace(c) != 0)
            << "U+" << std::hex << c;
    }
}

struct TrimCase {
    const char* label;
    std::string given;
    std::string expected;

    friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.label; }
};

class TrimPrinterName : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimPrinterName, RemovesOnlyOuterWhiteSpace) {
    EXPECT_EQ(printing::spooler::trim_printer_name(GetParam().given), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrimPrinterName,
    testing::Values(
        TrimCase{"nothing_to_trim", "POS-80", "POS-80"}, TrimCase{"empty", "", ""},
        TrimCase{"ascii_controls", "\t\n\v\f\r POS-80 \r\n", "POS-80"},
        TrimCase{"next_line_and_separators", "\xC2\x85\xE2\x80\xA8POS\xE2\x80\xA9", "POS"},
        TrimCase{"en_quad_to_hair_space", "\xE2\x80\x80\xE2\x80\x8APOS\xE2\x80\xAF\xE2\x81\x9F", "POS"},
        TrimCase{"ogham_space", "\xE1\x9A\x80POS", "POS"},
        // Not White_Space: zero width space, byte order mark, Mongolian vowel separator.
        TrimCase{"zero_width_space_kept", "\xE2\x80\x8BPOS\xEF\xBB\xBF", "\xE2\x80\x8BPOS\xEF\xBB\xBF"},
        TrimCase{"mongolian_vowel_separator_kept", "\xE1\xA0\x8EPOS", "\xE1\xA0\x8EPOS"},
        TrimCase{"inner_kept", " a \xC2\xA0 b ", "a \xC2\xA0 b"},
        TrimCase{"only_white_space", "\xE3\x80\x80\xC2\xA0 \t", ""},
        // A byte that is not UTF-8 is text, and so is a truncated sequence.
        TrimCase{"ill_formed_is_text", " \xFF ", "\xFF"},
        TrimCase{"truncated_no_break_space_is_text", "POS \xC2", "POS \xC2"},
        // The lead byte of U+00A0 followed by a space is not U+00A0.
        TrimCase{"broken_sequence_then_space", "POS\xC2 ", "POS\xC2"}),
    CaseLabel());

}  // namespace
}  // namespace spooler_test
