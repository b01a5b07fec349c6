/*
 * Tests CodePointSet, a set of code points up to 0x10FFFF built from ranges, under intersection,
 * union, subtraction, complement and closing over case. Results are read through members(), which
 * probes a fixed list of code points, or they are compared with a set built directly from ranges.
 */
#include "brelt/urlpattern/regex/code_point_set.h"

#include <gtest/gtest.h>

#include <string>

namespace brelt::urlpattern::regex {
namespace {

// The members among some probes, as text ("a-c" when a, b and c are in).
std::string members(const CodePointSet& set) {
    std::string out;
    // The probes include both ends of the code space and the case partners U+017F and U+212A, so
    // effects at the edges and of case folding show up.
    for (const char32_t probe : {U'\0', U'A', U'K', U'S', U'a', U'b', U'c', U'k', U'm', U's', U'z', U'\u017f',
                                 U'\u212a', U'\U0010FFFF'}) {
        if (!set.contains(probe)) continue;
        // Printable ASCII prints as itself, while 0 and anything from 0x80 up print as "U+" plus
        // the decimal value: U+017F appears as "U+383", U+212A as "U+8490" and 0x10FFFF as
        // "U+1114111".
        out += probe < 0x80 && probe > 0 ? std::string(1, static_cast<char>(probe))
                                         : "U+" + std::to_string(probe);
        out += ' ';
    }
    return out;
}

CodePointSet range(char32_t first, char32_t last) {
    return CodePointSet::range(first, last);
}

TEST(CodePointSet, SetAlgebraAtTheEdgesOfTheCodeSpace) {
    CodePointSet letters = range(U'a', U'z');
    CodePointSet upper_half = range(U'm', 0x10FFFF);

    CodePointSet both = letters;
    both.intersect(upper_half);
    EXPECT_EQ(members(both), "m s z ");

    CodePointSet either = range(0, U'a');
    either.add(upper_half);
    // Uppercase letters lie below 'a', so K and S come from the first range. b, c and k fall in
    // neither range.
    EXPECT_EQ(members(either), "U+0 A K S a m s z U+383 U+8490 U+1114111 ");

    CodePointSet without = letters;
    without.subtract(upper_half);
    EXPECT_EQ(members(without), "a b c k ");

    // Complementing the whole code space must give the empty set, and complementing again must
    // restore the exact range.
    CodePointSet everything = range(0, 0x10FFFF);
    everything.complement();
    EXPECT_TRUE(everything.empty());
    everything.complement();
    EXPECT_EQ(everything, range(0, 0x10FFFF));

    CodePointSet outside = letters;
    outside.complement();
    EXPECT_EQ(members(outside), "U+0 A K S U+383 U+8490 U+1114111 ");
    outside.complement();
    EXPECT_EQ(outside, letters);

    // Adjacent and overlapping ranges merge into one.
    CodePointSet pieces = range(U'a', U'k');
    pieces.add(range(U'l', U'z'));
    pieces.add(range(U'c', U'm'));
    EXPECT_EQ(pieces, letters);
}

// Closing adds every code point that shares a folding: k gains K and KELVIN SIGN. The digit case
// expects "" because no probe is a digit, not because the set is empty.
TEST(CodePointSet, ClosingOverCaseAddsWholeFoldingClasses) {
    struct Case {
        CodePointSet set;
        std::string expected;
    };
    const Case cases[] = {
        {range(U'k', U'k'), "K k U+8490 "},            // KELVIN SIGN folds to k
        {range(U'\u212a', U'\u212a'), "K k U+8490 "},  // and so reaches k and K
        {range(U's', U's'), "S s U+383 "},             // LATIN SMALL LETTER LONG S
        {range(U'a', U'c'), "A a b c "},
        {range(U'0', U'9'), ""},
    };
    for (const Case& c : cases) {
        CodePointSet closed = c.set;
        closed.close_over_case();
        EXPECT_EQ(members(closed), c.expected) << members(c.set);
    }
    // Sigma gains its capital 0x3A3 and final form 0x3C2, but not its neighbour 0x3C4.
    CodePointSet sigma = range(0x3C3, 0x3C3);
    sigma.close_over_case();
    EXPECT_TRUE(sigma.contains(0x3A3) && sigma.contains(0x3C2));
    EXPECT_FALSE(sigma.contains(0x3C4));
    // 0x1E9E folds to 0xDF, so the closure of 0xDF must reach it.
    CodePointSet sharp_s = range(0xDF, 0xDF);
    sharp_s.close_over_case();
    EXPECT_TRUE(sharp_s.contains(0x1E9E));
}

}  // namespace
}  // namespace brelt::urlpattern::regex
