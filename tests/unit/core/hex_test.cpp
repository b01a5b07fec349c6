// hex_value: the sixteen digits in both cases, and nothing beside them: the
// rest of ASCII, digits and letters of other scripts, bytes above ASCII and
// the parsers' end-of-input marker.

#include "core/hex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace core {
namespace {

constexpr std::u32string_view kLowerDigits = U"0123456789abcdef";
constexpr std::u32string_view kUpperDigits = U"0123456789ABCDEF";

TEST(HexValue, EachDigitInEitherCaseGivesItsValue) {
    for (std::size_t value = 0; value < 16; ++value) {
        EXPECT_EQ(hex_value(kLowerDigits[value]), static_cast<int>(value)) << value;
        EXPECT_EQ(hex_value(kUpperDigits[value]), static_cast<int>(value)) << value;
    }
}

TEST(HexValue, EveryOtherCharacterIsNoDigit) {
    for (char32_t c = 0; c < 0x80; ++c) {
        if (kLowerDigits.find(c) != std::u32string_view::npos ||
            kUpperDigits.find(c) != std::u32string_view::npos)
            continue;
        EXPECT_EQ(hex_value(c), -1) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
    // Fullwidth digit zero and letter A; code points whose low byte is a digit
    // (only the whole code point counts); the end-of-input marker.
    for (const char32_t c :
         {U'\uFF10', U'\uFF21', U'\u0130', U'\u0141', U'\U00010030', static_cast<char32_t>(-1)}) {
        EXPECT_EQ(hex_value(c), -1) << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
}

TEST(HexValue, BytesAboveAsciiAreNoDigits) {
    // A plain char above 0x7F is negative where char is signed.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        EXPECT_EQ(hex_value(static_cast<char>(byte)), -1) << byte;
        EXPECT_EQ(hex_value(static_cast<unsigned char>(byte)), -1) << byte;
    }
}

static_assert(hex_value(U'f') == 15, "usable in constant expressions");

}  // namespace
}  // namespace core
