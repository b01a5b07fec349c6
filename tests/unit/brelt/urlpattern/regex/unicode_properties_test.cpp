/*
 * Tests property_set, which looks up a \p{...} name (a category, script, script extension or
 * binary property, optionally with a value) and yields a CodePointSet or nothing. The file also
 * tests simple_case_fold. Each membership case looks a name up once and probes one code point.
 */
#include "brelt/urlpattern/regex/unicode_properties.h"

#include <gtest/gtest.h>

namespace brelt::urlpattern::regex {
namespace {

// One lookup: the property name as written inside \p{...}, and whether code_point must be in the
// resulting set.
struct Membership {
    const char* name;
    char32_t code_point;
    bool member;
};

TEST(UnicodeProperties, NamesOfCategoriesScriptsAndBinaryProperties) {
    // "=No" and "=F" select the complement, so '1' is in "Alphabetic=F". The "Is" prefix is
    // accepted, and 0x378 serves as an unassigned code point.
    const Membership cases[] = {
        {"Lu", U'A', true},
        {"Lu", U'a', false},
        {"Uppercase_Letter", U'A', true},
        {"uppercaseletter", U'A', true},  // names match loosely
        {"L", U'\u00e9', true},
        {"LC", U'\u01c5', true},
        {"gc=Nd", U'\u0663', true},
        {"General_Category=Decimal_Number", U'a', false},
        {"Script=Greek", U'\u03b1', true},
        {"Greek", U'\u03b1', true},
        {"sc=Hira", U'\u30fc', false},  // PROLONGED SOUND MARK is Common ...
        {"scx=Hira", U'\u30fc', true},  // ... used with Hiragana
        {"Alphabetic", U'a', true},
        {"Alphabetic=No", U'a', false},
        {"Alphabetic=F", U'1', true},
        {"ID_Start", U'1', false},
        {"ID_Continue", U'1', true},
        {"Any", 0x10FFFF, true},
        {"ASCII", 0x80, false},
        {"Assigned", 0x378, false},
        {"Assigned", U'a', true},
        {"word", U'_', true},
        {"word", U'-', false},
        {"IsLu", U'A', true},
        {"Cn", 0x378, true},
    };
    for (const Membership& c : cases) {
        const std::optional<CodePointSet> set = property_set(c.name);
        // ASSERT stops here because the next line dereferences the set.
        ASSERT_TRUE(set) << c.name;
        EXPECT_EQ(set->contains(c.code_point), c.member)
            << c.name << " U+" << std::hex << static_cast<unsigned>(c.code_point);
    }
}

TEST(UnicodeProperties, UnknownNamesAndPropertiesWithoutDataHaveNoSet) {
    // These names give no set: a category given a value, an unknown value, properties without
    // tables, and a bare prefix.
    for (const char* name : {"", "NoSuch", "Lu=Yes", "gc=NoSuch", "Alphabetic=Maybe", "Block=Basic_Latin",
                             "Line_Break=Alphabetic", "RGI_Emoji", "Is", "all=Yes"}) {
        EXPECT_FALSE(property_set(name)) << name;
    }
}

TEST(UnicodeProperties, SimpleCaseFolding) {
    // Each code point maps to its simple folding, and code points without one map to themselves,
    // as 0x130 and 0x10FFFF do. The case 0x10400 to 0x10428 checks folding beyond the Basic
    // Multilingual Plane.
    const std::pair<char32_t, char32_t> cases[] = {
        {U'A', U'a'},   {U'a', U'a'},       {0x212A, U'k'},       {0x17F, U's'},
        {0x3A3, 0x3C3}, {0x3C2, 0x3C3},     {0x1E9E, 0xDF},       {0x130, 0x130},
        {U'1', U'1'},   {0x10400, 0x10428}, {0x10FFFF, 0x10FFFF},
    };
    for (const auto& [code_point, folded] : cases) {
        EXPECT_EQ(simple_case_fold(code_point), folded) << std::hex << static_cast<unsigned>(code_point);
    }
}

}  // namespace
}  // namespace brelt::urlpattern::regex
