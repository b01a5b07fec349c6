/*
 * Checks tokenize, which turns a decoded pattern into typed tokens, each carrying a value and the
 * code-point index where it starts. describe flattens tokens into "type:value@index" text, so a
 * whole token sequence is compared with one EXPECT_EQ. The strict policy fails on malformed input,
 * while the lenient policy keeps going and emits invalid tokens instead.
 */
#include "brelt/urlpattern/tokenizer.h"

#include <gtest/gtest.h>

#include "brelt/urlpattern/code_points.h"

namespace brelt::urlpattern {
namespace {

// Tokens written compactly as "type:value" for comparison.
std::vector<std::string> describe(const std::vector<Token>& tokens) {
    // Indexed by the token type's numeric value, so this order is taken to follow the enum's
    // values; a mismatch would mislabel every token.
    static const char* const kNames[] = {"open",    "close",    "regexp",   "name", "char",
                                         "escaped", "modifier", "asterisk", "end",  "invalid"};
    std::vector<std::string> out;
    for (const Token& token : tokens) {
        out.push_back(std::string(kNames[static_cast<int>(token.type)]) + ":" + token.value + "@" +
                      std::to_string(token.index));
    }
    return out;
}

struct TokenCase {
    const char* input;
    std::vector<std::string> tokens;
};

TEST(Tokenizer, SplitsPatternSyntaxIntoTokens) {
    // In "\\:x" the escaped token holds ":" at index 0 and "x" sits at index 2, because the
    // backslash and the escaped character take indices 0 and 1.
    const TokenCase cases[] = {
        {"/:id", {"char:/@0", "name:id@1", "end:@4"}},
        {"*?+", {"asterisk:*@0", "modifier:?@1", "modifier:+@2", "end:@3"}},
        {"{a}", {"open:{@0", "char:a@1", "close:}@2", "end:@3"}},
        {"\\:x", {"escaped::@0", "char:x@2", "end:@3"}},
        {"(\\d+)", {"regexp:\\d+@0", "end:@5"}},
        {"((?:a)b)", {"regexp:(?:a)b@0", "end:@8"}},
        // A name runs while code points continue an identifier; "$" and
        // non-ASCII letters do, "-" does not.
        {":a$é-", {"name:a$é@0", "char:-@4", "end:@5"}},
        // Indices count code points, not bytes.
        {"é:x", {"char:é@0", "name:x@1", "end:@3"}},
        {"", {"end:@0"}},
    };
    for (const TokenCase& c : cases) {
        // Decoding to code points first is what lets indices count code points, as the "é:x" case
        // requires.
        auto tokens = tokenize(decode_utf8(c.input), TokenizePolicy::Strict);
        ASSERT_TRUE(tokens) << c.input << ": " << tokens.error();
        EXPECT_EQ(describe(*tokens), c.tokens) << c.input;
    }
}

TEST(Tokenizer, StrictPolicyRefusesMalformedConstructs) {
    // Each input must fail under the strict policy: a trailing backslash, a colon with no name, a
    // group opening with "?", a nested group, an empty group, a non-ASCII group, and unclosed
    // groups.
    for (const char* input : {"abc\\", ":", "a:-", "(?x)", "(a(b))", "()", "(é)", "(a", "(a\\", "(\\é)"}) {
        EXPECT_FALSE(tokenize(decode_utf8(input), TokenizePolicy::Strict)) << input;
    }
}

TEST(Tokenizer, LenientPolicyTurnsMalformedConstructsIntoInvalidChars) {
    // The nameless ":" and the unclosed "(" each become an invalid token at their own index, and
    // tokenizing continues through "b" to the end.
    auto tokens = tokenize(decode_utf8("a:(b"), TokenizePolicy::Lenient);
    ASSERT_TRUE(tokens);
    EXPECT_EQ(describe(*tokens),
              (std::vector<std::string>{"char:a@0", "invalid::@1", "invalid:(@2", "char:b@3", "end:@4"}));
}

}  // namespace
}  // namespace brelt::urlpattern
