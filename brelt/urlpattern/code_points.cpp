#include "brelt/urlpattern/code_points.h"

#include "brelt/urlpattern/regex/unicode_tables.h"
#include "core/utf8.h"

namespace brelt::urlpattern {

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) out.push_back(core::decode_utf8(text, pos).value);
    return out;
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (const char32_t code_point : code_points) core::append_utf8(out, code_point);
    return out;
}

char32_t first_code_point(std::string_view text) {
    std::size_t pos = 0;
    return text.empty() ? char32_t{0xFFFD} : core::decode_utf8(text, pos).value;
}

// The tables are ICU's data (tests/unit/brelt/urlpattern/code_points_icu_test.cpp
// holds them to it), so both builds accept the same names.
bool is_valid_name_code_point(char32_t code_point, bool first) {
    if (code_point == U'$') return true;
    if (first) return code_point == U'_' || regex::inversion_list_contains(regex::id_start(), code_point);
    // U+200C ZERO WIDTH NON-JOINER and U+200D ZERO WIDTH JOINER continue names.
    return code_point == 0x200C || code_point == 0x200D ||
           regex::inversion_list_contains(regex::id_continue(), code_point);
}

}  // namespace brelt::urlpattern
