/*
 * Tests turning URL-pattern strings into parts, and turning those parts into a regular expression
 * with its group names and into a normalised pattern string. Each generation case first parses
 * with an encoding callback and then passes the same parts and options to both generators, so
 * generation only ever sees a successful parse. Further tests check that malformed patterns are
 * refused, that fixed text reaches the callback, and what the escape helpers produce.
 */
#include "brelt/urlpattern/pattern_parser.h"

#include <gtest/gtest.h>

namespace brelt::urlpattern {
namespace {

// Keeps fixed text as written, so that the tests see the parser alone.
core::Result<std::string> unchanged(std::string_view text) {
    return std::string(text);
}
// Fails on any text holding 'x', so a parse fails exactly when a piece containing 'x' was handed
// to the callback.
core::Result<std::string> refuse_x(std::string_view text) {
    if (text.find('x') != std::string_view::npos) return core::make_error("x refused");
    return std::string(text);
}

// The names are in group order, and unnamed groups are numbered from "0": "(foo)(.*)" gives {"0",
// "1"}. The normalised text may differ from the input, as "foo(.*)" becomes "foo*" and "{a}b"
// becomes "ab".
struct GenerationCase {
    const char* pattern;
    PatternOptions options;
    const char* regexp;
    std::vector<std::string> names;
    const char* normalised;
};

TEST(PatternParser, GeneratesRegexpNamesAndNormalisedPattern) {
    const GenerationCase cases[] = {
        {"/foo/:bar", pathname_options(), "^\\/foo(?:\\/([^\\/]+?))$", {"bar"}, "/foo/:bar"},
        {"/:id?", pathname_options(), "^(?:\\/([^\\/]+?))?$", {"id"}, "/:id?"},
        {"/*", pathname_options(), "^(?:\\/(.*))$", {"0"}, "/*"},
        {"/(\\d+)+", pathname_options(), "^(?:\\/((?:\\d+)(?:\\/(?:\\d+))*))$", {"0"}, "/(\\d+)+"},
        {"{a}?b", default_options(), "^(?:a)?b$", {}, "{a}?b"},
        {"{a}b", default_options(), "^ab$", {}, "ab"},
        {":sub.example.com", hostname_options(), "^([^\\.]+?)\\.example\\.com$", {"sub"}, ":sub.example.com"},
        // A wildcard after a group keeps its parentheses.
        {"(foo)(.*)", default_options(), "^(foo)(.*)$", {"0", "1"}, "(foo)(.*)"},
        {"foo(.*)", default_options(), "^foo(.*)$", {"0"}, "foo*"},
        {"*", default_options(), "^(.*)$", {"0"}, "*"},
        {":a:b", default_options(), "^([^]+?)([^]+?)$", {"a", "b"}, ":a:b"},
        // A name followed by text that would continue it is grouped.
        {":foo\\bar", default_options(), "^([^]+?)bar$", {"foo"}, "{:foo}bar"},
        {"a.b*", default_options(), "^a\\.b(.*)$", {"0"}, "a.b*"},
    };
    for (const GenerationCase& c : cases) {
        auto parts = parse_pattern_string(c.pattern, c.options, unchanged);
        // ASSERT ends the whole test at the first failed parse, because the generators below
        // dereference the parts.
        ASSERT_TRUE(parts) << c.pattern << ": " << parts.error();
        const RegexpAndNames generated = generate_regexp_and_names(*parts, c.options);
        EXPECT_EQ(generated.regexp, c.regexp) << c.pattern;
        EXPECT_EQ(generated.names, c.names) << c.pattern;
        EXPECT_EQ(generate_pattern_string(*parts, c.options), c.normalised) << c.pattern;
    }
}

TEST(PatternParser, RefusesMalformedPatterns) {
    // The inputs cover a repeated name, unbalanced braces, a doubled modifier, a nested group, an
    // unclosed parenthesis and a trailing backslash.
    for (const char* pattern : {":a/:a", "{a", "a}", "a??", "{a{b}}", "(a)(", "\\"}) {
        EXPECT_FALSE(parse_pattern_string(pattern, pathname_options(), unchanged)) << pattern;
    }
}

TEST(PatternParser, FixedTextPassesThroughTheEncodingCallback) {
    EXPECT_TRUE(parse_pattern_string("/a/:id", pathname_options(), refuse_x));
    // Only the fixed segment differs from the passing pattern above, so this failure can only come
    // from the callback seeing "/x".
    EXPECT_FALSE(parse_pattern_string("/x/:id", pathname_options(), refuse_x));
    // Prefixes and suffixes of groups are fixed text too.
    EXPECT_FALSE(parse_pattern_string("{x:id}", pathname_options(), refuse_x));
}

TEST(PatternParser, EscapesFollowTheirOwnCharacterSets) {
    EXPECT_EQ(escape_regexp_string("a.b/c(d)"), "a\\.b\\/c\\(d\\)");
    EXPECT_EQ(escape_pattern_string("a:b*c/d"), "a\\:b\\*c/d");
    // The segment wildcard excludes the options' delimiter, which is '.' for hostnames. Default
    // options give the negated empty class, as the ":a:b" case also shows.
    EXPECT_EQ(segment_wildcard_regexp(hostname_options()), "[^\\.]+?");
    EXPECT_EQ(segment_wildcard_regexp(default_options()), "[^]+?");
}

}  // namespace
}  // namespace brelt::urlpattern
