#include "brelt/urlpattern/ecma_regexp.h"

#include <gtest/gtest.h>

namespace brelt::urlpattern {
namespace {

// The captures of a match that finished (absent: no match).
std::optional<EcmaRegExp::Captures> finished(const EcmaRegExp& regexp, std::string_view input) {
    auto captures = regexp.exec(input);
    EXPECT_TRUE(captures.ok()) << captures.error();
    return captures.ok() ? std::move(captures).value() : std::nullopt;
}

struct MatchCase {
    const char* source;
    const char* input;
    bool matches;
};

// Where ICU's own reading of a pattern would differ from ECMAScript's.
TEST(EcmaRegExp, MatchesWithEcmaScriptMeaning) {
    const MatchCase cases[] = {
        {"^a$", "a\n", false},  // "$" is the end of the input only
        {"^.$", "\n", false},   // "." excludes line terminators
        {"^.$", "\u2028", false},
        {"^.$", "\U0001F600", true},  // one code point, not two code units
        {"^\\d$", "\u0663", false},   // \d is ASCII digits only
        {"^\\w$", "\u00e9", false},   // \w is ASCII word characters only
        {"^\\s$", "\ufeff", true},
        {"^\\s$", "\u0085", false},
        {"^[^]$", "\n", true},  // "[^]" is any code point
        {"^[]?$", "", true},    // "[]" is no code point
        {"^[]$", "a", false},
        {"a\\b", "a-", true},
        {"a\\b", "a\u00e9", true},  // "é" is no word character
        {"^[\\p{L}--[a-z]]$", "A", true},
        {"^[\\p{L}--[a-z]]$", "a", false},
        {"^[[a-z]&&[aeiou]]$", "e", true},
        {"^[[a-z]&&[aeiou]]$", "b", false},
        {"^[\\-\\&]+$", "-&", true},
        {"^(a)\\1$", "aa", true},
        {"^(?<x>a)\\k<x>$", "aa", true},
        {"^(a)\\1*$", "aaa", true},  // a quantifier repeats the back reference
        {"^(a)\\1?$", "a", true},
        {"^(a)\\1{2}$", "aaa", true},
        {"(?<=a)b", "ab", true},
        {"^\\u{1F600}$", "\U0001F600", true},
        {"^\\uD83D\\uDE00$", "\U0001F600", true},
        {"^a{2,3}$", "aaaa", false},
        {"^#$", "#", true},
        {"^ $", " ", true},
    };
    for (const MatchCase& c : cases) {
        auto regexp = EcmaRegExp::create(c.source, false);
        ASSERT_TRUE(regexp) << c.source << ": " << regexp.error();
        EXPECT_EQ(regexp->test(c.input), c.matches) << c.source << " on \"" << c.input << "\"";
    }
}

TEST(EcmaRegExp, RefusesWhatTheUnicodeSetsGrammarRefuses) {
    for (const char* source : {"\\m",
                               "a{",
                               "{",
                               "a]",
                               "}",
                               "*a",
                               "a**",
                               "(?=a)*",
                               "^*",
                               "\\2(a)",
                               "\\k<y>(?<x>a)",
                               "(?<x>a)(?<x>b)",
                               "[a-]",
                               "[\\d-z]",
                               "[z-a]",
                               "[a&&&b]",
                               "[a&&b--c]",
                               "[(]",
                               "\\00",
                               "(?i:a)",
                               "(",
                               "a)",
                               "[a",
                               "\\p{",
                               "\\c1",
                               "\\x4"}) {
        EXPECT_FALSE(EcmaRegExp::create(source, false)) << source;
    }
}

TEST(EcmaRegExp, LeavesGroupsOfEmptyOptionalIterationsUndefined) {
    // An iteration that matches nothing does not count, so the group is undefined.
    auto regexp = EcmaRegExp::create("^(.*)(.*)?$", false);
    ASSERT_TRUE(regexp);
    auto captures = finished(*regexp, "foobar");
    ASSERT_TRUE(captures);
    ASSERT_EQ(captures->size(), 2u);
    EXPECT_EQ((*captures)[0], "foobar");
    EXPECT_EQ((*captures)[1], std::nullopt);

    auto middle = EcmaRegExp::create("^(a*)?b$", false);
    ASSERT_TRUE(middle);
    auto middle_captures = finished(*middle, "b");
    ASSERT_TRUE(middle_captures);
    EXPECT_EQ(middle_captures->at(0), std::nullopt);
    auto taken = finished(*middle, "aab");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->at(0), "aa");
}

TEST(EcmaRegExp, BackReferencesSurviveHelperGroups) {
    // The quantified group gets a helper group before it; \2 still names the
    // second group of the source.
    auto regexp = EcmaRegExp::create("^(x)?(y)\\2\\1$", false);
    ASSERT_TRUE(regexp);
    auto captures = finished(*regexp, "xyyx");
    ASSERT_TRUE(captures);
    EXPECT_EQ(*captures, (EcmaRegExp::Captures{"x", "y"}));
    EXPECT_FALSE(regexp->test("xyxy"));
}

TEST(EcmaRegExp, IgnoreCaseFlag) {
    auto sensitive = EcmaRegExp::create("^/foo$", false);
    auto insensitive = EcmaRegExp::create("^/foo$", true);
    ASSERT_TRUE(sensitive && insensitive);
    EXPECT_FALSE(sensitive->test("/FOO"));
    EXPECT_TRUE(insensitive->test("/FOO"));
}

TEST(EcmaRegExp, ExecFindsTheFirstMatchAnywhere) {
    auto regexp = EcmaRegExp::create("b(c)?", false);
    ASSERT_TRUE(regexp);
    auto captures = finished(*regexp, "abd");
    ASSERT_TRUE(captures);
    EXPECT_EQ(*captures, (EcmaRegExp::Captures{std::nullopt}));
    EXPECT_FALSE(finished(*regexp, "xyz"));
}

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(EcmaRegExp, AMatchThatBacktracksPastTheStepLimitFailsAndTestsFalse) {
    // Each further group multiplies the ways to split the input before "x" fails.
    for (const int groups : {7, 24}) {
        SCOPED_TRACE(groups);
        auto regexp = EcmaRegExp::create("^" + repeated("(.*)", groups) + "x$", false);
        ASSERT_TRUE(regexp) << regexp.error();
        const std::string input(40, 'a');
        const auto captures = regexp->exec(input);
        ASSERT_FALSE(captures.ok());
        EXPECT_EQ(captures.error(), "the regular expression match took too long");
        EXPECT_FALSE(regexp->test(input));
    }
}

TEST(EcmaRegExp, LinearMatchesOfLongInputsStayWithinTheStepLimit) {
    auto any = EcmaRegExp::create("^(.*)$", false);
    auto tail = EcmaRegExp::create("^(.*)(.*)x$", false);
    ASSERT_TRUE(any && tail);
    const std::string long_input(1'000'000, 'a');
    const auto captures = finished(*any, long_input);
    ASSERT_TRUE(captures);
    EXPECT_EQ(captures->at(0)->size(), long_input.size());
    // Quadratic in its input, but a URL's share of it is still decided.
    EXPECT_FALSE(finished(*tail, std::string(2000, 'a')));

    // A repeated group holding a capture, which the translation guards
    // against empty iterations, over a long path.
    auto segments = EcmaRegExp::create("^(?:/([^\\/]+?))*$", false);
    ASSERT_TRUE(segments);
    std::string path;
    for (int i = 0; i < 3000; ++i) path += "/ab";
    const auto last_segment = finished(*segments, path);
    ASSERT_TRUE(last_segment);
    EXPECT_EQ(last_segment->at(0), "ab");
}

}  // namespace
}  // namespace brelt::urlpattern
