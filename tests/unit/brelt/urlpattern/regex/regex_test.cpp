#include "brelt/urlpattern/regex/regex.h"

#include <gtest/gtest.h>

#include <string>

namespace brelt::urlpattern::regex {
namespace {

constexpr std::size_t kBudget = 10'000'000;

// The groups of the first match as text ("-" for a group that took no part),
// "no match", or the outcome that ended the search.
std::string outcome(std::u32string_view pattern, std::u32string_view text, bool ignore_case = false,
                    std::size_t budget = kBudget) {
    auto regex = Regex::compile(pattern, ignore_case);
    if (!regex) return "error: " + regex.error();
    const SearchResult result = regex->search(text, budget);
    switch (result.outcome) {
        case SearchOutcome::NotFound:
            return "no match";
        case SearchOutcome::StepLimitReached:
            return "step limit";
        case SearchOutcome::DepthLimitReached:
            return "depth limit";
        case SearchOutcome::Found:
            break;
    }
    std::string out = "match";
    for (const std::optional<CaptureSpan>& group : result.groups) {
        out += group ? " [" + std::to_string(group->begin) + "," + std::to_string(group->end) + ")" : " -";
    }
    return out;
}

struct Case {
    std::u32string_view pattern;
    std::u32string_view text;
    std::string_view expected;
};

void run_cases(const std::vector<Case>& cases, bool ignore_case) {
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(c.pattern, c.text, ignore_case), c.expected)
            << "pattern #" << (&c - cases.data()) << " ignore_case " << ignore_case;
    }
}

TEST(Regex, MatchesTheConstructsOfThePatternSyntax) {
    run_cases(
        {
            {U"abc", U"xxabcx", "match"},
            {U"\\x{2e}", U"a.b", "match"},
            {U"\\x{1f600}", U"\U0001F600", "match"},
            {U"^b", U"ab", "no match"},
            {U"a\\z", U"ab", "no match"},
            {U"a\\z", U"ba", "match"},
            {U"(a)|(b)", U"b", "match - [0,1)"},
            {U"^(?:ab|a)(b)\\z", U"ab",
             "match [1,2)"},  // the first alternative fails at the end, the second is tried
            {U"^(a+)(a*)\\z", U"aaa", "match [0,3) [3,3)"},
            {U"^(a+?)(a*)\\z", U"aaa", "match [0,1) [1,3)"},
            {U"^(a{2,3})(a*)\\z", U"aaaaa", "match [0,3) [3,5)"},
            {U"^(a{2,3}?)(a*)\\z", U"aaaaa", "match [0,2) [2,5)"},
            {U"^(a{2})\\z", U"aaa", "no match"},
            {U"^(a{2,})\\z", U"aaaa", "match [0,4)"},
            {U"^((?:ab){2,3})(.*)", U"abababab", "error: unexpected syntax character"},
            {U"^((?:ab){2,3})([a-z]*)\\z", U"abababab", "match [0,6) [6,8)"},
            {U"^((?:ab){2,3}?)([a-z]*)\\z", U"abababab", "match [0,4) [4,8)"},
            {U"^(?:(a)|b)+\\z", U"ab", "match -"},  // each iteration starts with its groups unset
            {U"[a-c&&[b-d]]", U"a", "no match"},
            {U"[[a-c]&&[b-d]]", U"c", "match"},
            {U"[[a-z]--[b]]", U"b", "no match"},
            {U"[^\\x{0}-\\x{10ffff}]", U"a", "no match"},
            {U"[^a-c]", U"abcd", "match"},
            {U"[\\p{Lu}]", U"abC", "match"},
            {U"\\P{L}", U"ab", "no match"},
            {U"^\\p{Script=Greek}+\\z", U"\u03b1\u03b2", "match"},
            {U"\\p{NoSuchProperty}", U"a",
             "error: the property \\p{NoSuchProperty} is unknown or not supported here"},
            {U"a(?", U"a", "error: unsupported group"},
            {U"(a", U"a", "error: a group is not closed"},
            {U"a{3,2}", U"a", "error: counts out of order"},
            {U"\\2(a)", U"a", "error: a back reference names no group"},
        },
        false);
}

// An iteration past the minimum that matches nothing fails, so "(a*)*" ends
// and a group is not taken by an empty last iteration.
TEST(Regex, EmptyIterationsEndTheirLoop) {
    run_cases(
        {
            {U"^(a*)*\\z", U"aa", "match [0,2)"},
            {U"^(a*)*\\z", U"", "match -"},
            {U"^(a*)+\\z", U"", "match [0,0)"},  // the one required iteration may be empty
            {U"^(?:a*){3,}\\z", U"a", "match"},
            {U"^(?:(?:)*)*x", U"x", "match"},
            {U"^(a|)*?b\\z", U"aab", "match [1,2)"},
        },
        false);
}

TEST(Regex, LooksAheadAndBehindWithoutConsuming) {
    run_cases(
        {
            {U"(?=(a))a", U"a", "match [0,1)"},
            {U"(?!(a))b", U"b", "match -"},  // a failed negative lookahead leaves no capture
            {U"(?!a)", U"a", "match"},       // matches at the end of the input
            {U"^(?!a)", U"a", "no match"},
            {U"(?<=ab)c", U"abc", "match"},
            {U"(?<=ab)c", U"bbc", "no match"},
            {U"(?<!ab)c", U"abc", "no match"},
            {U"(?<!ab)c", U"xbc", "match"},
            {U"(?<=(a)(b))c", U"abc", "match [0,1) [1,2)"},  // groups behind hold their own text
            {U"(?<=^a{1,3})b", U"aaab", "match"},
            {U"(?<=^a{1,2})b", U"aaab", "no match"},
            {U"(?<=\\z)", U"", "match"},
            {U"(?<=a*)b", U"b", "error: U_REGEX_LOOK_BEHIND_LIMIT"},
            {U"(?<=(a)\\1)b", U"aab", "error: U_REGEX_LOOK_BEHIND_LIMIT"},
            {U"(?<=a?\?)b", U"b", "error: U_REGEX_LOOK_BEHIND_LIMIT"},  // as ICU, which finds no bound
            {U"(?<=a{0,2}?)b", U"aab", "match"},
            {U"(?<=(?=a*)b)c", U"bc",
             "error: U_REGEX_LOOK_BEHIND_LIMIT"},  // ICU bounds lookarounds inside too
            {U"(?<=(?!a{2})b)c", U"bc", "match"},
            {U"^(?=(a+))a*b\\1", U"baaabac", "no match"},
            {U"(?=(a+))a*b\\1", U"baaabac", "match [3,4)"},  // the lookahead's choice is not revisited
        },
        false);
}

TEST(Regex, BackReferencesMatchTheGroupsText) {
    run_cases(
        {
            {U"^(a|b)\\1\\z", U"aa", "match [0,1)"},
            {U"^(a|b)\\1\\z", U"ab", "no match"},
            {U"^(a)?b\\1\\z", U"b", "match -"},  // a group that took no part matches the empty text
            {U"^(a*)b\\1\\z", U"aabaa", "match [0,2)"},
            {U"^(a*)b\\1\\z", U"aaba", "no match"},
            {U"^(\\x{1f600})\\1\\z", U"\U0001F600\U0001F600", "match [0,1)"},
            // Inside its own group a back reference sees no text yet: the
            // group is unset at the start of each iteration.
            {U"^(a\\1?){2}\\z", U"aaa", "no match"},
            {U"^(a\\1?){2}\\z", U"aa", "match [1,2)"},
            {U"^(?:(a)|b\\1)+\\z", U"aba", "match [2,3)"},
            {U"^(a)\\1*\\z", U"aaa", "match [0,1)"},
        },
        false);
}

TEST(Regex, IgnoringCaseComparesSimpleCaseFoldings) {
    run_cases(
        {
            {U"^abc\\z", U"AbC", "match"},
            {U"^[a-c]+\\z", U"ABC", "match"},
            {U"^[^a]\\z", U"A", "no match"},  // the set is closed over case before it is negated
            {U"^\\x{3c3}\\z", U"\u03a3", "match"},
            {U"^\\x{3c3}\\z", U"\u03c2", "match"},  // final sigma folds to sigma
            {U"^k\\z", U"\u212a", "match"},         // KELVIN SIGN
            {U"^\\x{df}\\z", U"ss", "no match"},    // simple folding only
            {U"^(a)\\1\\z", U"aA", "match [0,1)"},  // back references too
            {U"^\\p{Lu}\\z", U"a", "match"},
            {U"^(?<=A)b", U"b", "no match"},
            {U"(?<=A)b", U"aB", "match"},
            {U"^i\\z", U"\u0130", "no match"},  // U+0130 has no simple folding
        },
        true);
    EXPECT_EQ(outcome(U"^abc\\z", U"AbC"), "no match");
}

std::u32string repeated(std::u32string_view text, int times) {
    std::u32string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(Regex, TheStepBudgetEndsBacktrackingButNotLinearMatches) {
    const std::u32string nested = U"^" + repeated(U"([a-z]*)", 12) + U"x\\z";
    EXPECT_EQ(outcome(nested, std::u32string(40, U'a')), "step limit");
    // A budget is counted, not timed: the same search ends at the same point every time.
    EXPECT_EQ(outcome(U"^([a-z]*)([a-z]*)x\\z", std::u32string(100, U'a'), false, 10'000), "step limit");
    EXPECT_EQ(outcome(U"^([a-z]*)([a-z]*)x\\z", std::u32string(100, U'a'), false, 100'000), "no match");

    const std::u32string long_text(1'000'000, U'a');
    EXPECT_EQ(outcome(U"^([^\\x{a}]*)\\z", long_text, false, 1'100'000), "match [0,1000000)");
    EXPECT_EQ(outcome(U"^([a-z]*?)\\z", long_text, false, 6'000'000), "match [0,1000000)");
    EXPECT_EQ(outcome(U"b", long_text, false, 3'100'000), "no match");
    // The translation's guard against empty iterations takes the rest of the
    // input in each one: that is one step, not one per code point.
    EXPECT_EQ(outcome(U"^(?:(?=([\\x{0}-\\x{10ffff}]*))a(?!\\1\\z))*\\z", std::u32string(100'000, U'a'),
                      false, 5'000'000),
              "match [99999,100000)");
}

TEST(Regex, RepeatsThatKeepTooManyChoicesStopAtTheDepthLimit) {
    // Each iteration of a group leaves choices to come back to.
    const std::u32string long_text(kMaxBacktrackFrames, U'a');
    EXPECT_EQ(outcome(U"^(?:a|b)*\\z", long_text), "depth limit");
    EXPECT_EQ(outcome(U"^(?:a|b)*\\z", std::u32string(1000, U'a')), "match");
}

}  // namespace
}  // namespace brelt::urlpattern::regex
