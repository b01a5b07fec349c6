// Punycode decoding: the RFC's own samples, and the malformed forms that must
// be refused rather than decoded to something.

#include "brelt/url/punycode.h"

#include <gtest/gtest.h>

namespace {

using brelt::url::punycode_decode;

TEST(Punycode, DecodesTheSamples) {
    const struct {
        const char* encoded;
        std::u32string decoded;
    } cases[] = {
        {"fa-hia", U"fa\u00DF"},
        {"mnchen-3ya", U"m\u00FCnchen"},
        {"egbpdaj6bu4bxfgehfvwxn",
         U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648"
         U"\u0634\u0639\u0631\u0628\u064A\u061F"},
        {"ls8h", U"\U0001F4A9"},
        {"abc-", U"abc"},
        {"", U""},
    };
    for (const auto& test : cases) {
        const auto decoded = punycode_decode(test.encoded);
        ASSERT_TRUE(decoded.has_value()) << test.encoded;
        EXPECT_EQ(*decoded, test.decoded) << test.encoded;
    }
}

TEST(Punycode, RefusesMalformedInput) {
    const char* const cases[] = {
        "a-b!",          // not a digit
        "99999999",      // the weight overflows
        "\xC3\xA9-abc",  // a basic code point that is not ASCII
        "9999z",         // a code point past U+10FFFF
        "a-b",           // ends inside a number: its last digit needs a successor
    };
    for (const char* encoded : cases) EXPECT_FALSE(punycode_decode(encoded).has_value()) << encoded;
}

}  // namespace
