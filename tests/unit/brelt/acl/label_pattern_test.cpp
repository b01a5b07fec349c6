/*
 * Table-driven checks of LabelPattern. Each pattern must compile, match or miss its label as
 * listed, and give back its own text. Malformed bracket classes must fail to compile.
 */
#include "brelt/acl/label_pattern.h"

#include <gtest/gtest.h>

namespace {

struct LabelCase {
    const char* pattern;
    const char* label;
    bool matches;
};

TEST(LabelPattern, MatchesWholeLabelsCaseSensitively) {
    // The cases pin the glob rules. A * matches any run, including an empty one, and ? matches one
    // character (two é are four UTF-8 bytes). A [..] class takes a set or range, negated by ! or
    // ^. A leading ] or a trailing - is taken literally.
    const LabelCase cases[] = {
        {"main", "main", true},       {"main", "Main", false},
        {"main", "main2", false},     {"main", "mai", false},
        {"main", "", false},          {"*", "", true},
        {"*", "splash", true},        {"win-*", "win-1", true},
        {"win-*", "win", false},      {"*-log", "a-b-log", true},
        {"a*b*c", "aXbYbZc", true},   {"a*b*c", "aXbYbZ", false},
        {"?ain", "main", true},       {"?ain", "ain", false},
        {"??", "\u00e9\u00e9", true},  // one "?" per character, not per byte
        {"[ms]ain", "sain", true},    {"[ms]ain", "rain", false},
        {"[!ms]ain", "rain", true},   {"[^ms]ain", "main", false},
        {"w[0-9]", "w7", true},       {"w[0-9]", "wa", false},
        {"[]]", "]", true},           {"[a-]", "-", true},
        {"***", "x", true},
    };
    for (const LabelCase& c : cases) {
        auto pattern = brelt::acl::LabelPattern::compile(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error();
        EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " on \"" << c.label << "\"";
        EXPECT_EQ(pattern->text(), c.pattern);
    }
}

TEST(LabelPattern, RefusesMalformedClasses) {
    for (const char* text : {"[ab", "[", "[!", "w[9-0]", "[]"}) {
        EXPECT_FALSE(brelt::acl::LabelPattern::compile(text)) << text;
    }
}

}  // namespace
