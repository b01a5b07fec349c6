// The channel's JSON reader: the bound on nesting, where it reports a text
// that goes past it, and the digits of integers too wide for 64 bits.

#include <gtest/gtest.h>

#include <string>

#include "brelt/channel/json_text.h"

namespace {

using brelt::channel::parse_json;
using nlohmann::json;

std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string error_of(std::string_view text, std::size_t max_depth) {
    auto parsed = parse_json(text, max_depth);
    return parsed ? "<accepted>" : parsed.error();
}

struct DepthCase {
    const char* name;
    std::string text;
    const char* expected;  // the error, or "<accepted>"
};

TEST(JsonNesting, TextsUpToTheBoundAreReadAndDeeperOnesNameTheBracketThatGoesPast) {
    const DepthCase cases[] = {
        {"scalars have no depth", "7", "<accepted>"},
        {"arrays at the bound", "[[[]]]", "<accepted>"},
        {"objects at the bound", R"({"a":{"b":{"c":1}}})", "<accepted>"},
        {"siblings do not add up", R"([[[1]],[[2]],{"a":[3]}])", "<accepted>"},
        {"brackets inside strings do not count", R"([["[[[{{", "\"[[["]])", "<accepted>"},
        {"arrays past the bound", "[[[[]]]]",
         "parse error at line 1, column 4: arrays and objects nested more than 3 deep"},
        {"objects past the bound", R"({"a":{"b":{"c":{}}}})",
         "parse error at line 1, column 16: arrays and objects nested more than 3 deep"},
        {"after an escaped quote", R"(["\"[", [{"x": [5]}]])",
         "parse error at line 1, column 16: arrays and objects nested more than 3 deep"},
        {"on a later line", "[\n [\n  [\n   [1]]]]",
         "parse error at line 4, column 4: arrays and objects nested more than 3 deep"},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(c.text, 3), c.expected);
    }
}

TEST(JsonNesting, AnEarlierSyntaxErrorIsReportedFirst) {
    const std::string error = error_of("[1 2, " + nested_arrays(10), 3);
    EXPECT_TRUE(error.starts_with("parse error at line 1, column 4: syntax error")) << error;
}

TEST(JsonNesting, TheChannelsBoundAdmitsItsDepthAndRefusesAMillionLevels) {
    const std::size_t bound = brelt::channel::kMaxPayloadDepth;
    auto at_bound = parse_json(nested_arrays(bound), bound);
    ASSERT_TRUE(at_bound.ok()) << at_bound.error();
    // What the steps after a parse do with an accepted value: copy, write, compare.
    const json copy = at_bound->value;
    EXPECT_EQ(copy.dump(), nested_arrays(bound));
    EXPECT_EQ(copy, at_bound->value);

    EXPECT_EQ(error_of(nested_arrays(bound + 1), bound),
              "parse error at line 1, column " + std::to_string(bound + 1) +
                  ": arrays and objects nested more than " + std::to_string(bound) + " deep");
    const std::string million = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    EXPECT_TRUE(error_of(million, bound).starts_with("parse error at line 1, column 257: "));
    // Unterminated, as a page that stops writing would send it.
    EXPECT_TRUE(error_of(std::string(1'000'000, '{'), bound).starts_with("parse error at line 1, column 2:"));
}

std::string digits_of(const core::json::WideIntegers& table, const json& value) {
    const std::string* digits = table.find(value);
    return digits != nullptr ? *digits : "<none>";
}

// The digits recorded for the value at pointer, or "<none>".
std::string digits_at(const brelt::channel::JsonText& parsed, const char* pointer) {
    return digits_of(parsed.wide_integers, parsed.value.at(json::json_pointer(pointer)));
}

TEST(WideIntegers, IntegerLiteralsBeyond64BitsKeepTheirDigits) {
    std::string many = "[18446744073709551616";
    for (int i = 0; i < 1000; ++i) many += ",1";
    many += ",-9223372036854775809]";
    struct WideCase {
        const char* name;
        std::string text;
        const char* pointer;
        const char* digits;
    };
    const WideCase cases[] = {
        {"in an object", R"({"port":18446744073709551616})", "/port", "18446744073709551616"},
        {"negative", R"({"a":[-9223372036854775809]})", "/a/0", "-9223372036854775809"},
        {"first of a long array", many, "/0", "18446744073709551616"},
        {"last of a long array", many, "/1001", "-9223372036854775809"},
        {"deep inside", R"({"a":{"b":[0,{"c":100000000000000000000000}]}})", "/a/b/1/c",
         "100000000000000000000000"},
        {"a fraction is a float", R"({"a":18446744073709551616.0})", "/a", "<none>"},
        {"an exponent is a float", R"({"a":1e20})", "/a", "<none>"},
        {"64 bits fit", R"({"a":18446744073709551615})", "/a", "<none>"},
        {"a repeated name takes the later float", R"({"a":18446744073709551616,"a":1.8446744073709552e19})",
         "/a", "<none>"},
        {"a repeated name takes the later integer", R"({"a":[1],"a":18446744073709551617})", "/a",
         "18446744073709551617"},
    };
    for (const WideCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse_json(c.text, 8);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        EXPECT_EQ(digits_at(*parsed, c.pointer), c.digits);
    }
}

TEST(WideIntegers, TheValueStaysTheNearestDoubleAndARootIsNotRecorded) {
    auto nested = parse_json(R"({"a":[18446744073709551616]})", 8);
    ASSERT_TRUE(nested.ok());
    EXPECT_EQ(nested->value, json::parse(R"({"a":[18446744073709551616]})"));

    auto root = parse_json("18446744073709551616", 8);
    ASSERT_TRUE(root.ok());
    EXPECT_TRUE(root->value.is_number_float());
    EXPECT_TRUE(root->wide_integers.empty());
}

TEST(WideIntegers, ASubtreeKeepsOnlyItsOwnEntries) {
    auto parsed =
        parse_json(R"({"callback":18446744073709551616,"payload":{"port":18446744073709551617}})", 8);
    ASSERT_TRUE(parsed.ok());
    const json& payload = parsed->value.at("payload");
    const core::json::WideIntegers below = parsed->wide_integers.below(payload);
    EXPECT_EQ(digits_of(below, parsed->value.at("callback")), "<none>");
    EXPECT_EQ(digits_of(below, payload.at("port")), "18446744073709551617");
}

}  // namespace
