// The text of a device's ids and the strict UTF-16LE decoding of string
// descriptors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "printing/usb/usb.h"
#include "printing/usb/usb_string_descriptor.h"
#include "tests/unit/printing/usb/case_name.h"

namespace {

// Each id is padded to four lowercase hex digits and the two are joined by a colon: 0x4B8 gives
// 04b8 and 0 gives 0000.
TEST(UsbIdsText, FourLowerCaseHexDigitsEach) {
    EXPECT_EQ(printing::usb::usb_ids_text(0x04B8, 0x0202), "04b8:0202");
    EXPECT_EQ(printing::usb::usb_ids_text(0x4B8, 0xE15), "04b8:0e15");
    EXPECT_EQ(printing::usb::usb_ids_text(0, 0xFFFF), "0000:ffff");
}

struct Utf16Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Absent means the bytes must be refused outright, not decoded with replacement characters.
    std::optional<std::string> utf8;
};

void PrintTo(const Utf16Case& row, std::ostream* out) {
    *out << row.name;
}

// Each code unit is two bytes, low byte first, so 'A',0 is U+0041. A high surrogate must be
// followed directly by a low one. A lone surrogate of either kind, or a trailing odd byte, gives
// no result at all, while NUL units are kept.
const Utf16Case kUtf16Cases[] = {
    {"Empty", {}, ""},
    {"Ascii", {'T', 0, '2', 0, '0', 0}, "T20"},
    {"NulIsKept", {'A', 0, 0, 0, 'B', 0}, std::string("A\0B", 3)},
    {"TwoByteUtf8", {0xe9, 0x00}, "\xc3\xa9"},
    {"ThreeByteUtf8", {0xac, 0x20, 0xff, 0xff}, "\xe2\x82\xac\xef\xbf\xbf"},
    {"SurrogatePair", {0x3d, 0xd8, 0xa8, 0xdd}, "\xf0\x9f\x96\xa8"},
    {"HighestCodePoint", {0xff, 0xdb, 0xff, 0xdf}, "\xf4\x8f\xbf\xbf"},
    {"HighSurrogateAtTheEnd", {'A', 0, 0x3d, 0xd8}, std::nullopt},
    {"HighSurrogateBeforeOtherUnit", {0x3d, 0xd8, 'A', 0}, std::nullopt},
    {"TwoHighSurrogates", {0x3d, 0xd8, 0x3d, 0xd8}, std::nullopt},
    {"LoneLowSurrogate", {0xa8, 0xdd, 'A', 0}, std::nullopt},
    {"OddByteCount", {'A', 0, 'B'}, std::nullopt},
};

class Utf16Decoding : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Decoding, DecodesStrictly) {
    // Compares the optionals, so a refusal must be nullopt and empty input must give an empty
    // string, not nullopt.
    EXPECT_EQ(printing::usb::utf16le_to_utf8(GetParam().bytes), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf16Decoding, ::testing::ValuesIn(kUtf16Cases), usb_test::CaseName());

}  // namespace
