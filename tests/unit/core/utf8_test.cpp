// UTF-8 decoding: well-formed sequences give their code point, and an
// ill-formed one gives one replacement per maximal subpart, so that the byte
// that broke a sequence is read again as the start of the next.

#include "core/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace core {
namespace {

using namespace std::string_view_literals;

// The UTF-8 form of U+FFFD, the value bad() reports; the exhaustive test expects it three times
// for each surrogate.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// One step of decode_utf8: what it returned and where it left pos.
struct Step {
    // The code point decoded, or 0xFFFD for every ill-formed subpart in the cases.
    char32_t value;
    bool valid;
    // pos after the call, counted from the start of the whole input rather than per step, so the é
    // in "Café" ends at 5.
    std::size_t end;

    // The defaulted comparison lets EXPECT_EQ compare whole vectors of steps, and PrintTo shows a
    // mismatch with the code point in hex.
    bool operator==(const Step&) const = default;
    friend void PrintTo(const Step& step, std::ostream* os) {
        *os << "{U+" << std::hex << static_cast<std::uint32_t>(step.value) << std::dec << ", "
            << (step.valid ? "valid" : "ill-formed") << ", end " << step.end << "}";
    }
};

// Every ill-formed step in the table is written with this, so only where it ends varies.
constexpr Step bad(std::size_t end) {
    return {0xFFFD, false, end};
}

struct Utf8Case {
    const char* label;
    std::string_view bytes;
    std::vector<Step> steps;
    std::string replaced;  // replace_invalid_utf8 of the bytes

    friend void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.label; }
};

// The loop has no increment of its own and relies on each decode_utf8 call moving pos forward; a
// call that left pos in place would never end.
std::vector<Step> decode_all(std::string_view bytes) {
    std::vector<Step> steps;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Utf8CodePoint code_point = decode_utf8(bytes, pos);
        steps.push_back({code_point.value, code_point.valid, pos});
    }
    return steps;
}

// An empty list counts as valid, so the empty case expects is_valid_utf8 of no bytes to be true.
bool all_valid(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        if (!step.valid) return false;
    }
    return true;
}

// Each case lists the steps expected when decoding from its start, and then the replaced text. In
// truncated_three_bytes_then_ascii, E3 80 is one subpart ending at 3, and then b is read afresh
// and ends at 4.
const Utf8Case kCases[] = {
    {"empty", ""sv, {}, ""},
    {"ascii", "Az~"sv, {{'A', true, 1}, {'z', true, 2}, {'~', true, 3}}, "Az~"},
    {"nul_is_a_code_point", "\0a"sv, {{0, true, 1}, {'a', true, 2}}, std::string("\0a"sv)},
    {"two_bytes", "\xC3\xA9"sv, {{0xE9, true, 2}}, "\xC3\xA9"},
    {"three_bytes", "\xE2\x82\xAC"sv, {{0x20AC, true, 3}}, "\xE2\x82\xAC"},
    {"four_bytes", "\xF0\x9F\x96\xA8"sv, {{0x1F5A8, true, 4}}, "\xF0\x9F\x96\xA8"},
    {"smallest_of_each_length",
     "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80"sv,
     {{0x80, true, 2}, {0x800, true, 5}, {0x10000, true, 9}},
     "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80"},
    {"largest_of_each_length",
     "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"sv,
     {{0x7F, true, 1}, {0x7FF, true, 3}, {0xFFFF, true, 6}, {0x10FFFF, true, 10}},
     "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
    {"either_side_of_the_surrogates",
     "\xED\x9F\xBF\xEE\x80\x80"sv,
     {{0xD7FF, true, 3}, {0xE000, true, 6}},
     "\xED\x9F\xBF\xEE\x80\x80"},
    {"lone_continuation",
     "a\x80"
     "b"sv,
     {{'a', true, 1}, bad(2), {'b', true, 3}},
     "a\xEF\xBF\xBD"
     "b"},
    {"leads_that_start_nothing",
     "\xC0\xC1\xF5\xFF"sv,
     {bad(1), bad(2), bad(3), bad(4)},
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    // Overlong forms: the first continuation is already out of range, so the
    // lead is one subpart and each continuation another.
    {"overlong_two_bytes", "\xC0\xAF"sv, {bad(1), bad(2)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"overlong_three_bytes",
     "\xE0\x9F\xBF"sv,
     {bad(1), bad(2), bad(3)},
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"overlong_four_bytes",
     "\xF0\x8F\xBF\xBF"sv,
     {bad(1), bad(2), bad(3), bad(4)},
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate", "\xED\xA0\x80"sv, {bad(1), bad(2), bad(3)}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"above_the_last_code_point",
     "\xF4\x90\x80\x80"sv,
     {bad(1), bad(2), bad(3), bad(4)},
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    // A truncated sequence is one maximal subpart, whatever its length.
    {"truncated_three_bytes_then_ascii",
     "a\xE3\x80"
     "b"sv,
     {{'a', true, 1}, bad(3), {'b', true, 4}},
     "a\xEF\xBF\xBD"
     "b"},
    {"truncated_four_bytes_at_the_end", "\xF0\x9F\x96"sv, {bad(3)}, "\xEF\xBF\xBD"},
    {"lead_broken_by_a_new_sequence", "\xE2\xC3\xA9"sv, {bad(1), {0xE9, true, 3}}, "\xEF\xBF\xBD\xC3\xA9"},
    {"well_formed_around_broken",
     "Caf\xC3\xA9\xFF\xF0\x9F\x96\xA8"sv,
     {{'C', true, 1}, {'a', true, 2}, {'f', true, 3}, {0xE9, true, 5}, bad(6), {0x1F5A8, true, 10}},
     "Caf\xC3\xA9\xEF\xBF\xBD\xF0\x9F\x96\xA8"},
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, DecodesStepByStep) {
    EXPECT_EQ(decode_all(GetParam().bytes), GetParam().steps);
}

TEST_P(Utf8, IsValidExactlyWhenEveryStepIs) {
    EXPECT_EQ(is_valid_utf8(GetParam().bytes), all_valid(GetParam().steps));
}

// The output is also checked for validity, so each replacement must itself decode as well-formed.
TEST_P(Utf8, ReplacesEachIllFormedSubpartOnce) {
    const std::string replaced = replace_invalid_utf8(GetParam().bytes);
    EXPECT_EQ(replaced, GetParam().replaced);
    EXPECT_TRUE(is_valid_utf8(replaced));
}

// The labels become test names, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Utf8Case>& case_info) {
                             return case_info.param.label;
                         });

// The encoder of the standard, written out apart from the decoder.
std::string encode(char32_t value) {
    // Built from the bit layout alone, without the decoder. Example: 0xE9 is below 0x800, so it
    // gives 0xC0|(0xE9>>6)=0xC3 and 0x80|(0xE9&0x3F)=0xA9, the bytes of the two_bytes case.
    std::string out;
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        // Reached for every value from 0x10000 up. The caller passes at most 0x10FFFF, whose lead
        // is 0xF0|4=0xF4.
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
    return out;
}

TEST(Utf8EveryCodePoint, ScalarValuesRoundTripAndSurrogatesAreIllFormed) {
    // Walks all 0x110000 values, which char32_t can hold, so the loop ends. ASSERT stops at the
    // first failing value instead of reporting thousands.
    for (char32_t value = 0; value <= 0x10FFFF; ++value) {
        const std::string bytes = encode(value);
        // A surrogate still encodes to three bytes, for example 0xD800 to ED A0 80, the surrogate
        // case, which decodes as three subparts.
        const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
        std::size_t pos = 0;
        const Utf8CodePoint decoded = decode_utf8(bytes, pos);
        if (surrogate) {
            ASSERT_FALSE(decoded.valid) << "U+" << std::hex << static_cast<std::uint32_t>(value);
            ASSERT_FALSE(is_valid_utf8(bytes));
            ASSERT_EQ(replace_invalid_utf8(bytes),
                      std::string(kReplacement) + std::string(kReplacement) + std::string(kReplacement));
        } else {
            ASSERT_TRUE(decoded.valid) << "U+" << std::hex << static_cast<std::uint32_t>(value);
            ASSERT_EQ(decoded.value, value);
            // A valid decode must consume exactly the encoded length.
            ASSERT_EQ(pos, bytes.size());
            ASSERT_TRUE(is_valid_utf8(bytes));
            ASSERT_EQ(replace_invalid_utf8(bytes), bytes);
        }
    }
}

}  // namespace
}  // namespace core

// Encoding and decoding again give the code point back, at every length boundary.
TEST(Utf8Encode, RoundTripsAtEveryLengthBoundary) {
    // Each code point comes with the byte count append_utf8 must use: both ends of every length,
    // plus U+FFFD.
    const struct {
        char32_t code_point;
        std::size_t length;
    } cases[] = {{0x0, 1},    {0x7F, 1},   {0x80, 2},    {0x7FF, 2},   {0x800, 3},
                 {0xFFFD, 3}, {0xFFFF, 3}, {0x10000, 4}, {0x10FFFF, 4}};
    for (const auto& test : cases) {
        std::string bytes;
        core::append_utf8(bytes, test.code_point);
        // ASSERT keeps an encoding of the wrong length from going on to be decoded.
        ASSERT_EQ(bytes.size(), test.length) << std::hex << static_cast<unsigned>(test.code_point);
        std::size_t pos = 0;
        const core::Utf8CodePoint decoded = core::decode_utf8(bytes, pos);
        EXPECT_TRUE(decoded.valid);
        EXPECT_EQ(decoded.value, test.code_point);
        EXPECT_EQ(pos, bytes.size());
    }
}
