// The portable code point helpers against ICU, which the ICU build once
// called for them: group names and UTF-8 decoding stay as they were.

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

#include "brelt/urlpattern/code_points.h"

namespace brelt::urlpattern {
namespace {

TEST(CodePointsAgainstIcu, NameCodePointsOfEveryCodePoint) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const bool start = c == '$' || c == '_' || u_hasBinaryProperty(c, UCHAR_ID_START);
        const bool part = c == '$' || c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ID_CONTINUE);
        if (is_valid_name_code_point(static_cast<char32_t>(c), true) != start ||
            is_valid_name_code_point(static_cast<char32_t>(c), false) != part) {
            ADD_FAILURE() << "U+" << std::hex << c;
            return;
        }
    }
}

std::u32string icu_decode(const std::string& text) {
    std::u32string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(bytes, offset, length, c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

// Every sequence of up to four bytes drawn from the values where UTF-8's
// rules change (ASCII, continuation ranges, lead bytes, bytes never used).
TEST(CodePointsAgainstIcu, DecodesIllFormedUtf8AsIcuDoes) {
    const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                   0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                   0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    const std::size_t count = sizeof edges;
    std::size_t compared = 0;
    for (std::size_t length = 1; length <= 4; ++length) {
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < length; ++i) combinations *= count;
        for (std::size_t index = 0; index < combinations; ++index) {
            std::string text;
            for (std::size_t rest = index, i = 0; i < length; ++i, rest /= count) {
                text.push_back(static_cast<char>(edges[rest % count]));
            }
            ++compared;
            if (decode_utf8(text) != icu_decode(text)) {
                ADD_FAILURE() << "differs on a sequence of " << length << " bytes, #" << index;
                return;
            }
            if (first_code_point(text) != icu_decode(text)[0]) {
                ADD_FAILURE() << "first code point differs on #" << index;
                return;
            }
        }
    }
    EXPECT_GT(compared, count * count * count * count);
}

}  // namespace
}  // namespace brelt::urlpattern
