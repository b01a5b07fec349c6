/*
 * Resolves the names that \p{...} accepts to code point sets built from the generated tables, and
 * folds case by table lookup. Each name is first reduced to a loose form. A bare name is tried as
 * a general category, then a script, then a binary property, then the fixed names, and the first
 * that knows it wins. A "property=value" name is routed by its property instead.
 */
#include "brelt/urlpattern/regex/unicode_properties.h"

#include <algorithm>
#include <string>

#include "core/ascii.h"

namespace brelt::urlpattern::regex {
namespace {

// Index of the unassigned category in general_categories; its complement is Assigned.
constexpr std::uint32_t kUnassignedCategory = 0;  // ICU's U_UNASSIGNED (Cn)

// Lower case, without the separators that loose matching ignores.
std::string loose(std::string_view name) {
    std::string out;
    for (const char c : name) {
        // Drops "_", "-", space and the ASCII controls from tab to carriage return, and lowers the
        // rest, so "Script_Extensions" becomes "scriptextensions".
        if (c == '_' || c == '-' || c == ' ' || (c >= '\t' && c <= '\r')) continue;
        out.push_back(core::ascii_lower(c));
    }
    return out;
}

std::optional<std::uint32_t> find_alias(std::span<const LooseAlias> aliases, std::string_view loose_name) {
    // A linear scan; the first alias with the name wins.
    const auto found = std::find_if(aliases.begin(), aliases.end(),
                                    [&](const LooseAlias& alias) { return alias.loose_name == loose_name; });
    if (found == aliases.end()) return std::nullopt;
    return found->value;
}

std::optional<CodePointSet> general_category_set(std::string_view loose_value) {
    const std::optional<std::uint32_t> mask = find_alias(general_category_aliases(), loose_value);
    if (!mask) return std::nullopt;
    CodePointSet set;
    const std::span<const InversionList> categories = general_categories();
    for (std::size_t category = 0; category < categories.size(); ++category) {
        // Bit n of the mask selects category n, so a group alias such as L is the union of every
        // category whose bit it sets.
        if ((*mask >> category) & 1u) set.add(CodePointSet::of_list(categories[category]));
    }
    return set;
}

std::optional<CodePointSet> script_set(std::span<const InversionList> by_script,
                                       std::string_view loose_value) {
    const std::optional<std::uint32_t> script = find_alias(script_aliases(), loose_value);
    // A script code with no list in the given table is treated as unknown.
    if (!script || *script >= by_script.size()) return std::nullopt;
    return CodePointSet::of_list(by_script[*script]);
}

std::optional<CodePointSet> binary_set(std::string_view loose_name) {
    const std::optional<std::uint32_t> index = find_alias(binary_property_aliases(), loose_name);
    if (!index) return std::nullopt;
    return CodePointSet::of_list(binary_properties()[*index].set);
}

std::optional<CodePointSet> named_set(std::string_view loose_name) {
    if (auto set = general_category_set(loose_name)) return set;
    if (auto set = script_set(scripts(), loose_name)) return set;
    if (auto set = binary_set(loose_name)) return set;
    if (loose_name == "any") return CodePointSet::range(0, 0x10FFFF);
    if (loose_name == "ascii") return CodePointSet::range(0, 0x7F);
    if (loose_name == "assigned") {
        CodePointSet set = CodePointSet::of_list(general_categories()[kUnassignedCategory]);
        set.complement();
        return set;
    }
    return std::nullopt;
}

std::optional<CodePointSet> property_value_set(std::string_view loose_property,
                                               std::string_view loose_value) {
    if (loose_property == "gc" || loose_property == "generalcategory")
        return general_category_set(loose_value);
    if (loose_property == "sc" || loose_property == "script") return script_set(scripts(), loose_value);
    if (loose_property == "scx" || loose_property == "scriptextensions") {
        return script_set(script_extensions(), loose_value);
    }
    // Any other property must be binary; its value picks the set or its complement, so
    // "Alphabetic=No" is every code point that is not alphabetic, and a value that is neither yes
    // nor no is unknown.
    std::optional<CodePointSet> set = binary_set(loose_property);
    if (!set) return std::nullopt;
    for (const std::string_view no : {"n", "no", "f", "false"}) {
        if (loose_value == no) {
            set->complement();
            return set;
        }
    }
    for (const std::string_view yes : {"y", "yes", "t", "true"}) {
        if (loose_value == yes) return set;
    }
    return std::nullopt;
}

// The word characters of ICU's \p{word}: letters, marks, decimal digits,
// connector punctuation and the two joiners.
CodePointSet word_set() {
    CodePointSet set = *binary_set("alphabetic");
    for (const std::string_view category : {"m", "nd", "pc"}) set.add(*general_category_set(category));
    set.add(CodePointSet::range(0x200C, 0x200D));
    return set;
}

}  // namespace

std::optional<CodePointSet> property_set(std::string_view name) {
    // Split at the first "="; each side is loosened on its own.
    const std::size_t equals = name.find('=');
    if (equals != std::string_view::npos) {
        return property_value_set(loose(name.substr(0, equals)), loose(name.substr(equals + 1)));
    }
    if (auto set = named_set(loose(name))) return set;
    // Names the regular expression syntax adds to the property names.
    if (loose(name) == "word") return word_set();
    if (name == "all") return CodePointSet::range(0, 0x10FFFF);
    if (name.size() > 2 && name.substr(0, 2) == "Is") return named_set(loose(name.substr(2)));
    return std::nullopt;
}

char32_t simple_case_fold(char32_t code_point) {
    const std::span<const CaseFolding> foldings = simple_case_foldings();
    // The table is in code point order, so a binary search finds the entry; a code point without
    // one folds to itself.
    const auto found = std::lower_bound(
        foldings.begin(), foldings.end(), code_point,
        [](const CaseFolding& folding, char32_t value) { return folding.code_point < value; });
    if (found != foldings.end() && found->code_point == code_point) return found->folded;
    return code_point;
}

}  // namespace brelt::urlpattern::regex
