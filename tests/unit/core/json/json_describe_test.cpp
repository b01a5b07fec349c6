/*
 * Pins down the text core::json uses to name a JSON value in error messages, and the invalid type,
 * value and length sentences built from it. Numbers and booleans are shown in backticks. Strings
 * are shown in double quotes with their escapes kept. Arrays and objects are named only by their
 * kind.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json/json_describe.h"

namespace printing {
namespace {

// One case: JSON text that is parsed before the call, and the exact description expected for it.
struct FoundCase {
    const char* json;
    const char* found;
};

class DescribeFound : public testing::TestWithParam<FoundCase> {};

TEST_P(DescribeFound, NamesTheValueInTheReadersWords) {
    EXPECT_EQ(core::json::describe_found(nlohmann::json::parse(GetParam().json)), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DescribeFound,
    testing::Values(FoundCase{"null", "null"}, FoundCase{"true", "boolean `true`"},
                    FoundCase{"false", "boolean `false`"}, FoundCase{"7", "integer `7`"},
                    FoundCase{"-7", "integer `-7`"}, FoundCase{"0", "integer `0`"},
                    FoundCase{"18446744073709551615", "integer `18446744073709551615`"},
                    FoundCase{"-9223372036854775808", "integer `-9223372036854775808`"},
                    // Written with a fraction or an exponent: floating point, even when whole.
                    FoundCase{"1.5", "floating point `1.5`"}, FoundCase{"2.0", "floating point `2.0`"},
                    FoundCase{"1e2", "floating point `100.0`"}, FoundCase{"-0.25", "floating point `-0.25`"},
                    FoundCase{R"("abc")", "string \"abc\""}, FoundCase{R"("")", "string \"\""},
                    FoundCase{R"("a\"b\\c")", R"(string "a\"b\\c")"},
                    FoundCase{R"("caf\u00e9")", "string \"caf\xc3\xa9\""}, FoundCase{"[]", "sequence"},
                    FoundCase{"[1,2]", "sequence"}, FoundCase{"{}", "map"}, FoundCase{R"({"a":1})", "map"}));

// Only the prefix is pinned, and the rendering of the stray 0xff byte is left open; the test fails
// if describe_found lets an exception out.
TEST(DescribeFound, TextThatIsNotUtf8IsShownWithoutFailing) {
    const std::string found = core::json::describe_found(nlohmann::json(std::string("a\xff")));
    EXPECT_TRUE(found.starts_with("string \"a")) << found;
}

// JSON text cannot spell NaN or infinity, so these values are built from doubles rather than
// parsed.
TEST(DescribeFound, NonFiniteFloatingPointValuesAreNamed) {
    EXPECT_EQ(core::json::describe_found(nlohmann::json(std::numeric_limits<double>::quiet_NaN())),
              "floating point `NaN`");
    EXPECT_EQ(core::json::describe_found(nlohmann::json(-std::numeric_limits<double>::infinity())),
              "floating point `-inf`");
}

// The type and value sentences put the described value between the prefix and "expected"; the
// length sentence takes a bare count instead of a value.
TEST(ErrorFrames, FillFoundAndExpected) {
    EXPECT_EQ(core::json::invalid_type_text(nlohmann::json("9100"), "u16"),
              "invalid type: string \"9100\", expected u16");
    EXPECT_EQ(core::json::invalid_value_text(nlohmann::json(70000), "u16"),
              "invalid value: integer `70000`, expected u16");
    EXPECT_EQ(core::json::invalid_value_text(nlohmann::json(-1), "u8"),
              "invalid value: integer `-1`, expected u8");
    EXPECT_EQ(core::json::invalid_length_text(2, "struct TicketLine with 4 elements"),
              "invalid length 2, expected struct TicketLine with 4 elements");
}

}  // namespace
}  // namespace printing
