/*
 * Checks UrlPattern creation from strings or dictionaries with an optional base, and matching
 * through test and exec against parsed Urls or raw strings. exec returns an error result when
 * matching cannot finish and an empty optional on a plain mismatch. The url helper parses an
 * address, records any parse failure without stopping, and returns a default Url so the case can
 * still run.
 */
#include "brelt/urlpattern/url_pattern.h"

#include <gtest/gtest.h>

#include "brelt/url/url.h"

namespace brelt::urlpattern {
namespace {

url::Url url(std::string_view text) {
    auto parsed = url::Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    // On a parse failure a default Url is returned, so the caller's expectation still runs after
    // the failure has been recorded.
    return parsed ? std::move(parsed).value() : url::Url();
}

struct UrlMatchCase {
    const char* url;
    bool matches;
};

TEST(UrlPattern, OriginShorthandMatchesTheDefaultPortOnly) {
    // An origin-only string leaves the port empty, which matches only the scheme's default port,
    // and the pathname becomes the "*" wildcard.
    auto pattern = UrlPattern::create(std::string("https://pos.zelpoparvel.app"), std::nullopt);
    ASSERT_TRUE(pattern) << pattern.error();
    EXPECT_EQ(pattern->port(), "");
    EXPECT_EQ(pattern->pathname(), "*");
    // User info, query, fragment and an explicit ":443" leave the match intact; another port,
    // another scheme, or extra labels on either side of the host do not match.
    const UrlMatchCase cases[] = {
        {"https://pos.zelpoparvel.app/", true},         {"https://pos.zelpoparvel.app:443/a/b?c#d", true},
        {"https://user:pw@pos.zelpoparvel.app/", true}, {"https://pos.zelpoparvel.app:8443/", false},
        {"http://pos.zelpoparvel.app/", false},         {"https://evil.pos.zelpoparvel.app/", false},
        {"https://pos.zelpoparvel.app.evil/", false},   {"wss://pos.zelpoparvel.app/", false},
    };
    for (const UrlMatchCase& c : cases) EXPECT_EQ(pattern->test(url(c.url)), c.matches) << c.url;
}

TEST(UrlPattern, ExecReportsComponentsAndGroups) {
    // Names one hostname group and one pathname group restricted to digits by its regular
    // expression.
    auto pattern = UrlPattern::create(std::string("https://:sub.example.com/items/:id(\\d+)"), std::nullopt);
    ASSERT_TRUE(pattern) << pattern.error();
    EXPECT_TRUE(pattern->has_regexp_groups());
    auto exec = pattern->exec(url("https://shop.example.com/items/42?x"));
    ASSERT_TRUE(exec) << exec.error();
    const auto& result = *exec;
    // The outer result reports errors and the inner optional reports a match, so both layers are
    // checked.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->hostname.groups, (decltype(result->hostname.groups){{"sub", "shop"}}));
    EXPECT_EQ(result->pathname.input, "/items/42");
    EXPECT_EQ(result->pathname.groups, (decltype(result->pathname.groups){{"id", "42"}}));
    EXPECT_EQ(result->search.input, "x");
    ASSERT_EQ(result->inputs.size(), 1u);
    EXPECT_EQ(std::get<std::string>(result->inputs[0]), "https://shop.example.com/items/42?x");
    // "forty" fails the digits-only group, so this is a successful exec with no match rather than
    // an error.
    auto forty = pattern->exec(url("https://shop.example.com/items/forty"));
    ASSERT_TRUE(forty) << forty.error();
    EXPECT_FALSE(*forty);
}

TEST(UrlPattern, CreateRefusesWhatTheStandardRefuses) {
    // A relative string needs a base URL; a dictionary carries its own.
    EXPECT_FALSE(UrlPattern::create(std::string("/foo"), std::nullopt));
    EXPECT_TRUE(UrlPattern::create(std::string("/foo"), "https://example.com"));
    // A dictionary pattern may not be combined with a base URL, even an empty dictionary.
    EXPECT_FALSE(UrlPattern::create(UrlPatternInit{}, "https://example.com"));
    // A space in the host, a port above 65535 and an unknown regexp escape must each be refused at
    // creation.
    EXPECT_FALSE(UrlPattern::create(std::string("https://exa mple.com"), std::nullopt));
    EXPECT_FALSE(UrlPattern::create(std::string("https://example.com:99999"), std::nullopt));
    EXPECT_FALSE(UrlPattern::create(std::string("https://example.com/(\\m)"), std::nullopt));
}

TEST(UrlPattern, StringInputsAreParsedAgainstTheirBase) {
    UrlPatternInit init;
    init.pathname = "/foo/:name";
    auto pattern = UrlPattern::create(init, std::nullopt);
    ASSERT_TRUE(pattern);
    // The input is resolved against the base: "../foo/bar" from "/x/y" gives "/foo/bar", so name
    // is "bar", and inputs records both the string and the base.
    auto relative = pattern->exec(std::string("../foo/bar"), "https://example.com/x/y");
    ASSERT_TRUE(relative);
    ASSERT_TRUE(relative->has_value());
    EXPECT_EQ((*relative)->pathname.groups, (decltype((*relative)->pathname.groups){{"name", "bar"}}));
    EXPECT_EQ((*relative)->inputs.size(), 2u);
    // An unparsable input is no match, not an error; a dictionary with a base is an error.
    auto unparsable = pattern->exec(std::string("not a url"));
    ASSERT_TRUE(unparsable);
    EXPECT_FALSE(unparsable->has_value());
    EXPECT_FALSE(pattern->exec(UrlPatternInit{}, "https://example.com"));
}

TEST(UrlPattern, AComponentThatCannotFinishMatchingFailsExecAndTestsFalse) {
    // Two dozen wildcards before a literal: every split of the path is tried.
    auto pattern =
        UrlPattern::create(std::string("https://example.com/") + std::string(24, '*') + "x", std::nullopt);
    ASSERT_TRUE(pattern) << pattern.error();
    // Forty letters with no "x" force the matcher to try splits across the 24 wildcards until it
    // gives up with an error.
    const std::string address = "https://example.com/" + std::string(40, 'a');
    const auto by_text = pattern->exec(address);
    ASSERT_FALSE(by_text.ok());
    EXPECT_EQ(by_text.error(), "the regular expression match took too long");
    EXPECT_FALSE(pattern->exec(url(address)).ok());
    // test has no error channel, so an unfinished match reads as false.
    EXPECT_FALSE(pattern->test(url(address)));
    // The same pattern still decides inputs that end its search early.
    auto matched = pattern->exec(url("https://example.com/ax"));
    ASSERT_TRUE(matched) << matched.error();
    EXPECT_TRUE(matched->has_value());
}

TEST(UrlPattern, CopiesShareTheCompiledPattern) {
    auto pattern = UrlPattern::create(std::string("http://localhost:8081"), std::nullopt);
    ASSERT_TRUE(pattern);
    const UrlPattern copy = *pattern;
    // Overwriting the original with an error shows that the copy keeps working on its own after
    // the original is gone.
    pattern = core::make_error("dropped");
    EXPECT_TRUE(copy.test(url("http://localhost:8081/page?q=1")));
    EXPECT_FALSE(copy.test(url("http://localhost:8082/page")));
}

}  // namespace
}  // namespace brelt::urlpattern
