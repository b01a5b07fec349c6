#pragma once
// Unicode character data for the regex engine and for group names, as compact
// tables generated from ICU (tools/unicode_tables/), so that the regex engine
// answers as ICU does.

#include <cstdint>
#include <span>
#include <string_view>

namespace brelt::urlpattern::regex {

// An inversion list: the code points from [0] up to [1] (excluded) are in the
// set, those from [1] up to [2] are not, and so on; an odd count ends with a
// run that reaches past U+10FFFF.
using InversionList = std::span<const char32_t>;

bool inversion_list_contains(InversionList list, char32_t code_point);

// A property value name as ICU matches it: ASCII letters in lower case, with
// no "_", "-" or spaces (so "Uppercase_Letter" is "uppercaseletter").
struct LooseAlias {
    std::string_view loose_name;
    std::uint32_t value;
};

struct NamedSet {
    std::string_view name;
    InversionList set;
};

// General categories by ICU's UCharCategory number: the mask of a category
// is 1 << number. Aliases name a category or a group of them (L, LC, ...) by
// mask.
std::span<const InversionList> general_categories();
std::span<const LooseAlias> general_category_aliases();

// Scripts and script extensions by ICU's UScriptCode; aliases name a code.
std::span<const InversionList> scripts();
std::span<const InversionList> script_extensions();
std::span<const LooseAlias> script_aliases();

// Binary properties of code points (not of strings); aliases name an index.
std::span<const NamedSet> binary_properties();
std::span<const LooseAlias> binary_property_aliases();

InversionList id_start();
InversionList id_continue();

// Simple case folding: every code point whose folding is not itself, in
// code point order.
struct CaseFolding {
    char32_t code_point;
    char32_t folded;
};
std::span<const CaseFolding> simple_case_foldings();

}  // namespace brelt::urlpattern::regex
