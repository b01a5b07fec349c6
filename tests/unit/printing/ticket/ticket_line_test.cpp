/*
 * Checks read_ticket_line, which turns one parsed JSON value into a TicketLine or into an error
 * text. An object is read by member name and a four-element array by position (text, align, bold,
 * double_height). Any other kind of value is refused with "expected struct TicketLine". Three row
 * tables share the one parameterised test, each row named after itself. The error texts follow one
 * pattern, "invalid type: <kind>, expected <type>", and the rows pin down which error wins when
 * several apply.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "printing/ticket/ticket_line.h"

namespace printing {
namespace {

// A row sets line for success or error for failure; the test picks its branch by whether line is
// set.
struct ReadCase {
    const char* name;
    const char* json;
    // Either the line read, or the error text.
    std::optional<ticket::TicketLine> line;
    const char* error = nullptr;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

// Builds the expected line; options left out stay absent, which matches a missing member or a null
// one.
ticket::TicketLine line(std::string text, std::optional<std::string> align = {},
                        std::optional<bool> bold = {}, std::optional<bool> double_height = {}) {
    return ticket::TicketLine{std::move(text), std::move(align), bold, double_height};
}

class ReadTicketLine : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTicketLine, GivesTheLineOrTheReadersText) {
    const ReadCase& c = GetParam();
    // parse runs first, so read_ticket_line gets a value that is already built. A member repeated
    // in the text reaches it once, with its last value, which is why the rows with repeated text
    // and bold expect the second value.
    const auto result = ticket::read_ticket_line(nlohmann::json::parse(c.json));
    if (c.line) {
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result.value(), *c.line);
    } else {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.error);
    }
}

// Members are matched by exact name, unknown ones are ignored, null counts as absent, and align
// keeps any string without judging it. The name order of checks is the order in which
// nlohmann::json's default object, a std::map, walks its members.
const ReadCase kObjectCases[] = {
    {"all_members", R"({"text":"Total","align":"center","bold":true,"double_height":false})",
     line("Total", "center", true, false)},
    {"only_text", R"({"text":""})", line("")},
    {"nulls_are_absent", R"({"text":"A","align":null,"bold":null,"double_height":null})", line("A")},
    {"any_align_text_is_kept", R"({"text":"A","align":"Centre"})", line("A", "Centre")},
    {"extra_members_ignored", R"({"size":2,"text":"A","zzz":{"x":[1]},"Bold":"no"})", line("A")},
    {"repeated_text_keeps_the_last", R"({"text":"first","text":"second"})", line("second")},
    {"repeated_bold_keeps_the_last_even_when_the_first_was_bad", R"({"text":"A","bold":"x","bold":true})",
     line("A", {}, true)},
    {"missing_text", R"({"align":"center","bold":true})", std::nullopt, "missing field `text`"},
    {"empty_object", R"({})", std::nullopt, "missing field `text`"},
    {"capital_text_is_another_member", R"({"Text":"A"})", std::nullopt, "missing field `text`"},
    {"null_text", R"({"text":null})", std::nullopt, "invalid type: null, expected a string"},
    {"integer_text", R"({"text":7})", std::nullopt, "invalid type: integer `7`, expected a string"},
    {"array_text", R"({"text":["A"]})", std::nullopt, "invalid type: sequence, expected a string"},
    {"bold_as_string", R"({"text":"A","bold":"true"})", std::nullopt,
     "invalid type: string \"true\", expected a boolean"},
    {"double_height_as_integer", R"({"text":"A","double_height":1})", std::nullopt,
     "invalid type: integer `1`, expected a boolean"},
    {"align_as_boolean", R"({"text":"A","align":false})", std::nullopt,
     "invalid type: boolean `false`, expected a string"},
    {"align_as_map", R"({"text":"A","align":{}})", std::nullopt, "invalid type: map, expected a string"},
    // Members are checked in byte order of their names: align, bold, double_height, text.
    {"bad_bold_reported_before_bad_text", R"({"text":5,"bold":"yes"})", std::nullopt,
     "invalid type: string \"yes\", expected a boolean"},
    {"bad_align_reported_before_bad_bold", R"({"bold":1,"align":2})", std::nullopt,
     "invalid type: integer `2`, expected a string"},
    {"bad_double_height_reported_before_missing_text", R"({"double_height":"x"})", std::nullopt,
     "invalid type: string \"x\", expected a boolean"},
};
INSTANTIATE_TEST_SUITE_P(ObjectForm, ReadTicketLine, testing::ValuesIn(kObjectCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Short arrays fail with an expected count of four, and longer ones fail with "expected fewer
// elements"; the element errors in the last rows win over both.
const ReadCase kArrayCases[] = {
    {"four_elements", R"(["A",null,true,false])", line("A", {}, true, false)},
    {"four_elements_all_set", R"(["B","right",false,true])", line("B", "right", false, true)},
    {"length_0", R"([])", std::nullopt, "invalid length 0, expected struct TicketLine with 4 elements"},
    {"length_1", R"(["A"])", std::nullopt, "invalid length 1, expected struct TicketLine with 4 elements"},
    {"length_3", R"(["A","center",true])", std::nullopt,
     "invalid length 3, expected struct TicketLine with 4 elements"},
    {"length_5", R"(["A",null,null,null,null])", std::nullopt,
     "invalid length 5, expected fewer elements in array"},
    // Elements are read before the length is judged.
    {"first_element_integer_in_short_array", R"([7])", std::nullopt,
     "invalid type: integer `7`, expected a string"},
    {"bad_third_element_in_long_array", R"(["A",null,"x",null,null])", std::nullopt,
     "invalid type: string \"x\", expected a boolean"},
    {"null_text_element", R"([null,null,null,null])", std::nullopt, "invalid type: null, expected a string"},
    {"align_element_floating_point", R"(["A",1.5,null,null])", std::nullopt,
     "invalid type: floating point `1.5`, expected a string"},
};
INSTANTIATE_TEST_SUITE_P(ArrayForm, ReadTicketLine, testing::ValuesIn(kArrayCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Top-level scalars and strings name their kind and value in the same pattern as member errors.
const ReadCase kOtherKinds[] = {
    {"bare_string", R"("abc")", std::nullopt, "invalid type: string \"abc\", expected struct TicketLine"},
    {"null", "null", std::nullopt, "invalid type: null, expected struct TicketLine"},
    {"integer", "-3", std::nullopt, "invalid type: integer `-3`, expected struct TicketLine"},
    {"boolean", "true", std::nullopt, "invalid type: boolean `true`, expected struct TicketLine"},
};
INSTANTIATE_TEST_SUITE_P(OtherKinds, ReadTicketLine, testing::ValuesIn(kOtherKinds),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace printing
