// The generated tables against the ICU they were made from, code point by
// code point: a table that drifts from ICU (an ICU upgrade without running
// tools/unicode_tables/generate.sh) fails here, on the Linux build.

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/uscript.h>

#include <functional>
#include <string>
#include <vector>

#include "brelt/urlpattern/regex/unicode_properties.h"
#include "brelt/urlpattern/regex/unicode_tables.h"

namespace brelt::urlpattern::regex {
namespace {

// The highest Unicode code point, so every loop from 0 to kLast visits all 0x110000 code points,
// unassigned ones and surrogates included.
constexpr UChar32 kLast = 0x10FFFF;

// The first code point where the list and ICU differ, or an empty text.
std::string first_difference(InversionList list, const std::function<bool(UChar32)>& icu_contains) {
    // The list is read as ascending boundaries: each listed value flips membership on at that code
    // point and the next flips it off, so {0x41, 0x5B} means U+0041 through U+005A are inside.
    std::size_t next_bound = 0;
    bool inside = false;
    for (UChar32 c = 0; c <= kLast; ++c) {
        // A loop rather than an if, so that a value listed twice flips membership twice and leaves
        // it unchanged; this relies on the bounds being ascending.
        while (next_bound < list.size() && list[next_bound] == static_cast<char32_t>(c)) {
            inside = !inside;
            ++next_bound;
        }
        // Stops at the first mismatch and names the side that holds the code point, so one broken
        // table yields one short message.
        if (inside != icu_contains(c))
            return "U+" + std::to_string(c) + (inside ? " in the table" : " in ICU");
    }
    // The empty text means full agreement; each caller compares the result against "".
    return "";
}

TEST(UnicodeTablesAgainstIcu, GeneralCategories) {
    const auto categories = general_categories();
    // The table index is used as ICU's category value below, so the counts must match before any
    // per-index comparison makes sense.
    ASSERT_EQ(categories.size(), static_cast<std::size_t>(U_CHAR_CATEGORY_COUNT));
    for (std::size_t category = 0; category < categories.size(); ++category) {
        EXPECT_EQ(first_difference(categories[category],
                                   [&](UChar32 c) { return u_charType(c) == static_cast<int8_t>(category); }),
                  "")
            << "category " << category;
    }
}

TEST(UnicodeTablesAgainstIcu, ScriptsAndScriptExtensions) {
    const auto by_script = scripts();
    const auto extensions = script_extensions();
    // Script tables are indexed by UScriptCode from 0 to ICU's maximum script value, so there is
    // one entry per value.
    ASSERT_EQ(by_script.size(), static_cast<std::size_t>(u_getIntPropertyMaxValue(UCHAR_SCRIPT) + 1));
    ASSERT_EQ(extensions.size(), by_script.size());
    for (std::size_t script = 0; script < by_script.size(); ++script) {
        const auto code = static_cast<UScriptCode>(script);
        EXPECT_EQ(first_difference(by_script[script],
                                   [&](UChar32 c) {
                                       // A fresh status for each code point; the comparison uses
                                       // only the returned script and ignores the status.
                                       UErrorCode status = U_ZERO_ERROR;
                                       return uscript_getScript(c, &status) == code;
                                   }),
                  "")
            << "script " << script;
        // Script extensions are checked with uscript_hasScript, so one code point may be found in
        // several of these lists, unlike the single-script lists above.
        EXPECT_EQ(
            first_difference(extensions[script], [&](UChar32 c) { return uscript_hasScript(c, code) != 0; }),
            "")
            << "script extensions " << script;
    }
}

TEST(UnicodeTablesAgainstIcu, BinaryProperties) {
    const auto properties = binary_properties();
    ASSERT_FALSE(properties.empty());
    for (const NamedSet& property : properties) {
        // Each table name must be one ICU recognises as a binary property; the ASSERT ends the
        // test at the first name it does not.
        const UProperty which = u_getPropertyEnum(std::string(property.name).c_str());
        ASSERT_TRUE(which >= UCHAR_BINARY_START && which < UCHAR_BINARY_LIMIT) << property.name;
        EXPECT_EQ(
            first_difference(property.set, [&](UChar32 c) { return u_hasBinaryProperty(c, which) != 0; }), "")
            << property.name;
    }
    // The identifier sets are compared on their own against ICU's ID_Start and ID_Continue.
    EXPECT_EQ(
        first_difference(id_start(), [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ID_START) != 0; }),
        "");
    EXPECT_EQ(first_difference(id_continue(),
                               [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ID_CONTINUE) != 0; }),
              "");
}

TEST(UnicodeTablesAgainstIcu, SimpleCaseFoldings) {
    // Every code point is compared with ICU's default simple case folding, and the test stops at
    // the first difference so a drifted table gives one failure instead of thousands.
    for (UChar32 c = 0; c <= kLast; ++c) {
        const auto folded = static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
        if (simple_case_fold(static_cast<char32_t>(c)) != folded) {
            ADD_FAILURE() << "U+" << std::hex << c;
            return;
        }
    }
}

// The set ICU's own property syntax gives for \p{name}.
std::optional<CodePointSet> icu_property_set(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU parses the property expression itself, so the result reflects ICU's own alias matching;
    // the doubled backslash gives ICU a single one.
    const icu::UnicodeSet set(icu::UnicodeString::fromUTF8("\\p{" + name + "}"), status);
    // A name ICU rejects becomes nullopt, mirroring property_set's answer for an unknown name.
    if (U_FAILURE(status)) return std::nullopt;
    CodePointSet out;
    // Each ICU range has inclusive ends and is copied as one range.
    for (int32_t i = 0; i < set.getRangeCount(); ++i) {
        out.add(CodePointSet::range(static_cast<char32_t>(set.getRangeStart(i)),
                                    static_cast<char32_t>(set.getRangeEnd(i))));
    }
    return out;
}

void expect_same_as_icu(const std::string& name) {
    const std::optional<CodePointSet> ours = property_set(name);
    const std::optional<CodePointSet> icu = icu_property_set(name);
    // Both sides must agree on whether the name is known at all; "Nope" and "Alphabetic=Maybe",
    // for example, must be refused by both.
    ASSERT_EQ(ours.has_value(), icu.has_value()) << name;
    if (ours) {
        // Compared only when both sides have a set, which the equality above guarantees.
        EXPECT_TRUE(*ours == *icu) << name;
    }
}

TEST(UnicodeTablesAgainstIcu, EveryPropertyNameMeansWhatItMeansToIcu) {
    // Each general category alias is tried bare, with the short key and with the long key.
    for (const LooseAlias& alias : general_category_aliases()) {
        const std::string name(alias.loose_name);
        expect_same_as_icu(name);
        expect_same_as_icu("gc=" + name);
        expect_same_as_icu("General_Category=" + name);
    }
    for (const LooseAlias& alias : script_aliases()) {
        const std::string name(alias.loose_name);
        // Scripts are tried only as key=value, once as Script and once as Script_Extensions.
        expect_same_as_icu("sc=" + name);
        expect_same_as_icu("Script_Extensions=" + name);
    }
    for (const LooseAlias& alias : binary_property_aliases()) {
        const std::string name(alias.loose_name);
        expect_same_as_icu(name);
        // A binary property is tried bare, with a false value and with a true value.
        expect_same_as_icu(name + "=No");
        expect_same_as_icu(name + "=T");
    }
    // These hand-picked names cover loose matching ("uppercaseletter"), grouped categories ("LC",
    // "gc=L"), script codes, value spellings such as "=F", and names both sides must refuse.
    for (const char* name : {"Any", "ASCII", "Assigned", "Lu", "Uppercase_Letter", "uppercaseletter", "LC",
                             "Greek", "Latn", "ID_Start", "Alphabetic=Yes", "Emoji=F", "sc=Zzzz", "gc=L",
                             "Nope", "Alphabetic=Maybe", "ASCII_Hex_Digit"}) {
        expect_same_as_icu(name);
    }
}

}  // namespace
}  // namespace brelt::urlpattern::regex
