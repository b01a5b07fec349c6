// Writes brelt/urlpattern/regex/unicode_tables.cpp from the ICU of the build
// machine: the general categories, scripts, script extensions, binary
// properties, their names and the simple case foldings, as inversion lists.
// Run tools/unicode_tables/generate.sh after an ICU upgrade; the unit test
// unicode_tables_icu_test compares every table with ICU, code point by code
// point.

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr UChar32 kLastCodePoint = 0x10FFFF;

std::string loose(const char* name) {
    std::string out;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == '_' || *c == '-' || *c == ' ') continue;
        out.push_back(*c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c);
    }
    return out;
}

std::vector<UChar32> inversion_list(const std::function<bool(UChar32)>& contains) {
    std::vector<UChar32> list;
    bool inside = false;
    for (UChar32 c = 0; c <= kLastCodePoint; ++c) {
        if (contains(c) != inside) {
            list.push_back(c);
            inside = !inside;
        }
    }
    return list;
}

void print_list(const std::string& name, const std::vector<UChar32>& list) {
    std::printf("constexpr char32_t %s[] = {", name.c_str());
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::printf("%s0x%X,", i % 12 == 0 ? "\n    " : "", static_cast<unsigned>(list[i]));
    }
    // An empty array is ill-formed: an empty set is written as one run past the last code point.
    if (list.empty()) std::printf("0x110000,");
    std::printf("\n};\n");
}

void print_aliases(const char* name, const std::vector<std::pair<std::string, std::uint32_t>>& aliases) {
    std::printf("constexpr LooseAlias %s[] = {\n", name);
    for (const auto& [alias, value] : aliases) std::printf("    {\"%s\", 0x%X},\n", alias.c_str(), value);
    std::printf("};\n\n");
}

// Every name of a property value (short, long and the others), loosely written, once.
template <typename NameOf>
void add_names(std::vector<std::pair<std::string, std::uint32_t>>& aliases, std::set<std::string>& seen,
               std::uint32_t value, NameOf name_of) {
    for (int choice = 0; choice < 8; ++choice) {
        const char* name = name_of(static_cast<UPropertyNameChoice>(choice));
        if (name == nullptr) continue;
        if (seen.insert(loose(name)).second) aliases.emplace_back(loose(name), value);
    }
}

void general_categories() {
    std::vector<std::pair<std::string, std::uint32_t>> aliases;
    std::set<std::string> seen;
    for (int category = 0; category < U_CHAR_CATEGORY_COUNT; ++category) {
        print_list("kGeneralCategory" + std::to_string(category),
                   inversion_list([category](UChar32 c) { return u_charType(c) == category; }));
    }
    std::printf("constexpr InversionList kGeneralCategories[] = {\n");
    for (int category = 0; category < U_CHAR_CATEGORY_COUNT; ++category) {
        std::printf("    kGeneralCategory%d,\n", category);
    }
    std::printf("};\n\n");
    std::vector<std::uint32_t> masks;
    for (int category = 0; category < U_CHAR_CATEGORY_COUNT; ++category) masks.push_back(U_MASK(category));
    for (const std::uint32_t group : {U_GC_L_MASK, U_GC_LC_MASK, U_GC_M_MASK, U_GC_N_MASK, U_GC_P_MASK,
                                      U_GC_S_MASK, U_GC_Z_MASK, U_GC_C_MASK}) {
        masks.push_back(group);
    }
    for (const std::uint32_t mask : masks) {
        add_names(aliases, seen, mask, [mask](UPropertyNameChoice choice) {
            return u_getPropertyValueName(UCHAR_GENERAL_CATEGORY_MASK, static_cast<int32_t>(mask), choice);
        });
    }
    print_aliases("kGeneralCategoryAliases", aliases);
}

void scripts() {
    const int last = u_getIntPropertyMaxValue(UCHAR_SCRIPT);
    std::vector<std::pair<std::string, std::uint32_t>> aliases;
    std::set<std::string> seen;
    for (int script = 0; script <= last; ++script) {
        const auto code = static_cast<UScriptCode>(script);
        UErrorCode status = U_ZERO_ERROR;
        print_list("kScript" + std::to_string(script),
                   inversion_list([&](UChar32 c) { return uscript_getScript(c, &status) == code; }));
        print_list("kScriptExtensions" + std::to_string(script),
                   inversion_list([code](UChar32 c) { return uscript_hasScript(c, code) != 0; }));
        add_names(aliases, seen, static_cast<std::uint32_t>(script), [script](UPropertyNameChoice choice) {
            return u_getPropertyValueName(UCHAR_SCRIPT, script, choice);
        });
    }
    for (const char* table : {"kScripts", "kScriptExtensionsByScript"}) {
        std::printf("constexpr InversionList %s[] = {\n", table);
        for (int script = 0; script <= last; ++script) {
            std::printf("    %s%d,\n", std::string(table) == "kScripts" ? "kScript" : "kScriptExtensions",
                        script);
        }
        std::printf("};\n\n");
    }
    print_aliases("kScriptAliases", aliases);
}

// The properties of strings (emoji sequences) hold more than code points;
// their code point parts alone would be wrong, so they are left out.
bool is_property_of_strings(UProperty property) {
    return property >= UCHAR_BASIC_EMOJI && property <= UCHAR_RGI_EMOJI;
}

void binary_properties() {
    std::vector<std::pair<std::string, std::uint32_t>> aliases;
    std::set<std::string> seen;
    std::vector<std::string> names;
    for (int p = UCHAR_BINARY_START; p < UCHAR_BINARY_LIMIT; ++p) {
        const auto property = static_cast<UProperty>(p);
        if (is_property_of_strings(property)) continue;
        const auto index = static_cast<std::uint32_t>(names.size());
        names.emplace_back(u_getPropertyName(property, U_LONG_PROPERTY_NAME));
        print_list("kBinary" + std::to_string(index),
                   inversion_list([property](UChar32 c) { return u_hasBinaryProperty(c, property) != 0; }));
        add_names(aliases, seen, index,
                  [property](UPropertyNameChoice choice) { return u_getPropertyName(property, choice); });
    }
    std::printf("constexpr NamedSet kBinaryProperties[] = {\n");
    for (std::size_t index = 0; index < names.size(); ++index) {
        std::printf("    {\"%s\", kBinary%zu},\n", names[index].c_str(), index);
    }
    std::printf("};\n\n");
    print_aliases("kBinaryPropertyAliases", aliases);
}

void case_foldings() {
    std::printf("constexpr CaseFolding kSimpleCaseFoldings[] = {\n");
    for (UChar32 c = 0; c <= kLastCodePoint; ++c) {
        const UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        if (folded != c)
            std::printf("    {0x%X, 0x%X},\n", static_cast<unsigned>(c), static_cast<unsigned>(folded));
    }
    std::printf("};\n\n");
}

}  // namespace

int main() {
    std::printf("// Generated by tools/unicode_tables/generate.sh from ICU %s (Unicode %s); do not edit.\n\n",
                U_ICU_VERSION, U_UNICODE_VERSION);
    std::printf("#include \"brelt/urlpattern/regex/unicode_tables.h\"\n\n");
    std::printf("namespace brelt::urlpattern::regex {\nnamespace {\n\n");
    general_categories();
    scripts();
    binary_properties();
    case_foldings();
    std::printf("}  // namespace\n\n");
    std::printf(
        "std::span<const InversionList> general_categories() { return kGeneralCategories; }\n"
        "std::span<const LooseAlias> general_category_aliases() { return kGeneralCategoryAliases; }\n"
        "std::span<const InversionList> scripts() { return kScripts; }\n"
        "std::span<const InversionList> script_extensions() { return kScriptExtensionsByScript; }\n"
        "std::span<const LooseAlias> script_aliases() { return kScriptAliases; }\n"
        "std::span<const NamedSet> binary_properties() { return kBinaryProperties; }\n"
        "std::span<const LooseAlias> binary_property_aliases() { return kBinaryPropertyAliases; }\n"
        "InversionList id_start() { return kBinary%d; }\n"
        "InversionList id_continue() { return kBinary%d; }\n"
        "std::span<const CaseFolding> simple_case_foldings() { return kSimpleCaseFoldings; }\n\n",
        static_cast<int>(UCHAR_ID_START), static_cast<int>(UCHAR_ID_CONTINUE));
    std::printf("}  // namespace brelt::urlpattern::regex\n");
    return 0;
}
