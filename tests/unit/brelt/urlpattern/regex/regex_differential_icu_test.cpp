// The regex engine against ICU on the patterns the ECMAScript translation writes:
// the same sources, both with and without ignoring case, must compile on
// both or on neither and give the same match and the same group texts.

#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "brelt/urlpattern/code_points.h"
#include "brelt/urlpattern/ecma_regexp.h"
#include "brelt/urlpattern/regex/regex.h"

namespace brelt::urlpattern::regex {
namespace {

constexpr std::size_t kBudget = 25'000'000;

// "error", "no match", or "match" and every group's text ("-" when unset).
using Outcome = std::string;

std::optional<icu::RegexPattern*> icu_compile(const std::string& pattern, bool ignore_case) {
    UParseError parse_error{};
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexPattern* compiled =
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern),
                                   ignore_case ? UREGEX_CASE_INSENSITIVE : 0, parse_error, status);
    if (U_FAILURE(status)) {
        delete compiled;
        return std::nullopt;
    }
    return compiled;
}

Outcome icu_outcome(const icu::RegexPattern& pattern, const std::string& input) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(input);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    if (!matcher->find(0, status)) return U_FAILURE(status) ? "error" : "no match";
    Outcome out = "match";
    for (int32_t group = 1; group <= matcher->groupCount(); ++group) {
        if (matcher->start(group, status) < 0) {
            out += " -";
            continue;
        }
        std::string value;
        matcher->group(group, status).toUTF8String(value);
        out += " \"" + value + "\"";
    }
    return out;
}

// source_groups: the engine numbers of the groups to show (all when absent).
Outcome engine_outcome(const Regex& regex, const std::string& input,
                       const std::vector<int>* source_groups = nullptr) {
    const std::u32string text = decode_utf8(input);
    const SearchResult result = regex.search(text, kBudget);
    if (result.outcome == SearchOutcome::NotFound) return "no match";
    if (result.outcome != SearchOutcome::Found) return "error";
    Outcome out = "match";
    for (std::size_t index = 0; index < result.groups.size(); ++index) {
        const int number = static_cast<int>(index) + 1;
        if (source_groups &&
            std::find(source_groups->begin(), source_groups->end(), number) == source_groups->end()) {
            continue;
        }
        const std::optional<CaptureSpan>& group = result.groups[index];
        out +=
            group
                ? " \"" +
                      encode_utf8(std::u32string_view(text).substr(group->begin, group->end - group->begin)) +
                      "\""
                : " -";
    }
    return out;
}

struct Case {
    const char* source;
    std::vector<const char*> inputs;
};

void compare(const Case& c, bool ignore_case) {
    SCOPED_TRACE(std::string(c.source) + (ignore_case ? " (ignoring case)" : ""));
    auto translated = translate_ecma_regexp(c.source);
    ASSERT_TRUE(translated) << translated.error();
    const std::optional<icu::RegexPattern*> icu = icu_compile(translated->pattern, ignore_case);
    const std::unique_ptr<icu::RegexPattern> icu_owner(icu.value_or(nullptr));
    auto engine = Regex::compile(decode_utf8(translated->pattern), ignore_case);
    ASSERT_EQ(engine.ok(), icu.has_value()) << (engine ? "only the engine compiles it" : engine.error());
    if (!engine) return;
    for (const char* input : c.inputs) {
        EXPECT_EQ(engine_outcome(*engine, input), icu_outcome(**icu, input)) << "on \"" << input << "\"";
    }
}

TEST(RegexAgainstIcu, SameMatchesAndGroupsOnTranslatedPatterns) {
    const Case cases[] = {
        // What URL patterns generate.
        {"^(?:/foo/([^\\/]+?))$", {"/foo/bar", "/foo/", "/foo/bar/baz", "/FOO/Bar"}},
        {"^(?:/(.*))$", {"/", "/a/b/c", "", "/\u00e9\U0001F600"}},
        {"^(?:([^\\.]+?)\\.example\\.com)$", {"www.example.com", "a.b.example.com", "EXAMPLE.com"}},
        {"^(?:(?:https|http))$", {"http", "https", "HTTP", "ftp"}},
        {"^(?:/product(?:/([^\\/]+?))?)$", {"/product", "/product/1", "/product/"}},
        {"^(?:/(\\d+)(?:\\.([a-z]+))?)$", {"/12", "/12.jpg", "/12.", "/x"}},
        {"^(?:(?:/([^\\/]+?))*)$", {"", "/a", "/a/b", "a"}},
        {"^(?:(?:/([^\\/]+?))+)$", {"", "/a/b/c"}},
        {"^(?:/(?<name>[a-z]+)-\\k<name>)$", {"/ab-ab", "/ab-AB", "/ab-ba"}},
        // The translation's own devices: helper groups, boundaries, sets.
        {"^(.*)(.*)?$", {"foobar", ""}},
        {"^(a*)?b$", {"b", "aab", "Aab"}},
        {"^(a|ab)(c|bcd)(d*)$", {"abcd", "abcdd"}},
        {"^(?:(a)|b)*$", {"ba", "bb"}},
        {"^(x)?(y)\\2\\1$", {"xyyx", "xyxy", "XYyx"}},
        {"^(a)\\1*(b)\\2?$", {"aaab", "abb", "abbb"}},
        {"^(a\\1?){2}$", {"aa"}},
        {"^(?:(a)|b\\1)+$", {"aba"}},
        {"a\\b", {"a-", "a\u00e9", "ab", "A"}},
        {"\\Bb", {"ab", "b", " b"}},
        {"^[\\p{L}--[a-z]]+$", {"AB", "Ab", "\u00e9"}},
        {"^[[a-z]&&[aeiou]]+$", {"aei", "abc", "AE"}},
        {"^[^a-c]+$", {"xyz", "xaz", "XAZ"}},
        {"^[\\w--\\d]+$", {"ab_", "a1", "K"}},
        {"^[\\q{a|b}x]+$", {"abx", "abc"}},
        {"^\\p{Lu}\\P{Lu}$", {"Ab", "AB", "ab", "\u00c9\u00e9"}},
        {"^\\p{Script=Greek}+$", {"\u03b1\u03b2", "ab", "\u0391"}},
        {"^\\p{scx=Hira}$", {"\u3042", "\u30fc", "a"}},
        {"^\\p{General_Category=Decimal_Number}+$", {"123", "\u0663", "a"}},
        {"^\\p{ASCII_Hex_Digit}+$", {"0fF", "g"}},
        {"(?<=a)b", {"ab", "b", "Ab"}},
        {"(?<!a)b", {"ab", "cb", "AB"}},
        {"(?<=(a))b", {"ab"}},
        {"(?=(\\w+))\\w", {"ab", "-"}},
        {"^(?!foo)\\w+$", {"foo", "bar", "Foo"}},
        {"^a{2,3}$", {"a", "aa", "aaa", "aaaa"}},
        {"^(a{2,3}?)(a*)$", {"aaaaa"}},
        {"^(?:ab){2}(c)?$", {"abab", "ababc", "ab"}},
        {"^\\u{1F600}$", {"\U0001F600", "\xF0\x9F\x98"}},
        {"^.$", {"\n", "\u2028", "\U0001F600", "a"}},
        {"^\\s+$", {" \t\ufeff", "\u0085"}},
        {"^[^]$", {"\n", ""}},
        {"^[]?$", {"", "a"}},
        {"^\\x41\\u0042\\cA$", {"AB\x01", "ab\x01"}},
        {"^\u03c3+$", {"\u03c3\u03a3\u03c2", "s"}},
        {"^\u00df$", {"\u00df", "\u1e9e"}},
        {"^k$", {"K", "\u212a"}},
        {"^[\u00e0-\u00e5]+$", {"\u00c0\u00c5", "a"}},
    };
    for (const Case& c : cases) {
        compare(c, false);
        compare(c, true);
    }
}

// Where ICU departs from ECMAScript the regex engine follows ECMAScript: an
// iteration starts with the groups inside it unset, an iteration past the
// minimum that matches nothing fails (ICU keeps it and stops), a back
// reference to a group that took no part matches the empty text (ICU fails),
// and letters fold by simple case folding ("ß" is not "ss").
TEST(RegexAgainstIcu, FollowsEcmaScriptWhereIcuDeparts) {
    struct Departure {
        const char* source;
        bool ignore_case;
        const char* input;
        const char* ecmascript;
    };
    const Departure cases[] = {
        {"^(?:(a)|b)*$", false, "ab", "match -"},          {"^(?:a|(b)){2}$", false, "ba", "match -"},
        {"^(a\\1?){2}$", false, "aaa", "no match"},        {"^(?:(a)|b\\1)+$", false, "ab", "match -"},
        {"(.*)+", false, "abb", "match \"abb\""},          {"^(a*)+$", false, "aa", "match \"aa\""},
        {"^(x)?(y)\\2\\1$", false, "yy", "match - \"y\""}, {"^\u00df$", true, "ss", "no match"},
    };
    for (const Departure& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " on \"" + c.input + "\"");
        auto translated = translate_ecma_regexp(c.source);
        ASSERT_TRUE(translated);
        auto engine = Regex::compile(decode_utf8(translated->pattern), c.ignore_case);
        ASSERT_TRUE(engine) << engine.error();
        // The source's own groups, without the translation's helper groups.
        EXPECT_EQ(engine_outcome(*engine, c.input, &translated->capture_groups), c.ecmascript);

        const std::optional<icu::RegexPattern*> icu = icu_compile(translated->pattern, c.ignore_case);
        ASSERT_TRUE(icu);
        const std::unique_ptr<icu::RegexPattern> icu_owner(*icu);
        EXPECT_NE(icu_outcome(**icu, c.input), engine_outcome(*engine, c.input))
            << "ICU agrees now: the case belongs in the table of SameMatchesAndGroupsOnTranslatedPatterns";
    }
}

// Properties that ICU knows and the tables do not hold: a clear error, never
// a set that would be wrong.
TEST(RegexAgainstIcu, PropertiesWithoutTablesAreRefusedByName) {
    for (const char* source : {"\\p{Block=Basic_Latin}", "\\p{Line_Break=Alphabetic}", "\\p{RGI_Emoji}"}) {
        auto translated = translate_ecma_regexp(source);
        ASSERT_TRUE(translated) << source;
        auto engine = Regex::compile(decode_utf8(translated->pattern), false);
        ASSERT_FALSE(engine) << source;
        EXPECT_NE(engine.error().find("is unknown or not supported here"), std::string::npos)
            << engine.error();
    }
}

}  // namespace
}  // namespace brelt::urlpattern::regex
