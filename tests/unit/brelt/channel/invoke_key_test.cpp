/*
 * Tests the Z85 encoder against fixed vectors and checks the shape of generated keys: twenty
 * characters, each from the Z85 alphabet. Harness channels show that one channel hands the same
 * key to every web view, while two channels get different keys. The key comparison must match both
 * length and every character.
 */
#include <gtest/gtest.h>

#include <array>

#include "brelt/channel/invoke_key.h"
#include "channel_harness.h"

namespace {

// Z85 turns each four-byte group into five characters, so the eight bytes give ten characters and
// each four-byte case gives five.
TEST(InvokeKey, Z85MatchesTheReferenceVector) {
    // The reference vector of the ZeroMQ Base-85 encoding.
    const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(brelt::channel::z85_encode(bytes), "HelloWorld");
    const std::array<std::uint8_t, 4> extremes{0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(brelt::channel::z85_encode(extremes), "%nSc0");
    const std::array<std::uint8_t, 4> zero{0, 0, 0, 0};
    EXPECT_EQ(brelt::channel::z85_encode(zero), "00000");
}

// Twenty Z85 characters are four groups of five, which is the encoding of sixteen bytes.
TEST(InvokeKey, KeyIsTwentyZ85Characters) {
    const auto key = brelt::channel::make_invoke_key();
    ASSERT_TRUE(key.ok()) << key.error();
    EXPECT_EQ(key->size(), 20u);
    const std::string_view alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    for (const char c : *key) EXPECT_NE(alphabet.find(c), std::string_view::npos) << c;
}

// Each harness builds its own channel, so "second" stands for another application instance.
TEST(InvokeKey, OneKeyPerChannelForEveryWebview) {
    channel_test::ChannelHarness first;
    channel_test::ChannelHarness second;
    const std::string key = channel_test::key_in_scripts(first.channel().page_scripts({"main", "main"}));
    EXPECT_EQ(key.size(), 20u);
    EXPECT_EQ(channel_test::key_in_scripts(first.channel().page_scripts({"splash", "splash"})), key);
    EXPECT_NE(channel_test::key_in_scripts(second.channel().page_scripts({"main", "main"})), key);
}

// The false cases differ only in the last character, only in the first, by one missing character,
// by one extra character, or by being empty.
TEST(InvokeKey, ComparisonNeedsEveryCharacterAndTheLength) {
    using brelt::channel::invoke_keys_equal;
    EXPECT_TRUE(invoke_keys_equal("abcdefghij0123456789", "abcdefghij0123456789"));
    EXPECT_FALSE(invoke_keys_equal("abcdefghij0123456788", "abcdefghij0123456789"));
    EXPECT_FALSE(invoke_keys_equal("bbcdefghij0123456789", "abcdefghij0123456789"));
    EXPECT_FALSE(invoke_keys_equal("abcdefghij012345678", "abcdefghij0123456789"));
    EXPECT_FALSE(invoke_keys_equal("abcdefghij01234567890", "abcdefghij0123456789"));
    EXPECT_FALSE(invoke_keys_equal("", "abcdefghij0123456789"));
}

}  // namespace
