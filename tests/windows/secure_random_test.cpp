#include "platform/secure_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

TEST(SecureRandom, FillsEveryByteWithFreshValues) {
    std::array<std::uint8_t, 16> first{};
    std::array<std::uint8_t, 16> second{};
    ASSERT_TRUE(platform::fill_secure_random(first).ok());
    ASSERT_TRUE(platform::fill_secure_random(second).ok());
    // Two equal 128-bit draws, or one of all zeros, would mean a broken source.
    EXPECT_NE(first, second);
    EXPECT_NE(first, decltype(first){});
}

TEST(SecureRandom, LargeBufferHasNoUnfilledTail) {
    // Zero-filled, so that a tail the generator skipped stays zero.
    std::vector<std::uint8_t> bytes(1 << 20);
    ASSERT_TRUE(platform::fill_secure_random(bytes).ok());
    const auto tail = std::span(bytes).last(64);
    EXPECT_TRUE(std::any_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b != 0; }));
    // Every value shows up in a megabyte of uniform bytes (expected count 4096 each).
    std::array<std::size_t, 256> counts{};
    for (const std::uint8_t b : bytes) ++counts[b];
    EXPECT_GT(*std::min_element(counts.begin(), counts.end()), 3000u);
}

TEST(SecureRandom, EmptyBufferSucceeds) {
    EXPECT_TRUE(platform::fill_secure_random({}).ok());
}

}  // namespace
