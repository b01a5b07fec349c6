/*
 * Turns a domain into its ASCII form for the URL host parser. Input that is all ASCII and has no
 * label starting with "xn--" is lower-cased byte by byte. Any other input goes through
 * uts46_to_ascii. Both paths then share one final check, which rejects an empty result or one
 * holding a forbidden domain code point.
 */
#include "brelt/url/idna.h"

#include <cstddef>

#include "brelt/url/uts46.h"
#include "core/ascii.h"

namespace brelt::url {
namespace {

// ASCII input without a punycode label maps to its lower-case form, so
// UTS #46 is needed only for the rest.
bool needs_uts46(std::string_view domain) {
    // True at index 0 and right after each '.', so "xn--" counts only at a label's start:
    // "a.XN--b" needs UTS #46, "axn--b" does not.
    bool label_start = true;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        const char c = domain[i];
        // A byte at or above 0x80 is part of non-ASCII UTF-8, which only UTS #46 maps.
        if (static_cast<unsigned char>(c) >= 0x80) return true;
        if (label_start && i + 3 < domain.size() && core::ascii_lower(c) == 'x' &&
            core::ascii_lower(domain[i + 1]) == 'n' && domain[i + 2] == '-' && domain[i + 3] == '-') {
            return true;
        }
        label_start = c == '.';
    }
    return false;
}

}  // namespace

bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain_code_point(unsigned char c) {
    return is_forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7F;
}

core::Result<std::string> domain_to_ascii(std::string_view domain) {
    // A length cap checked before any mapping work; longer input fails as "invalid domain".
    if (domain.size() > static_cast<std::size_t>(INT32_MAX / 2)) return core::make_error("invalid domain");
    std::string result;
    if (needs_uts46(domain)) {
        result = ZP_TRY(uts46_to_ascii(domain));
    } else {
        result.resize(domain.size());
        for (std::size_t i = 0; i < domain.size(); ++i) result[i] = core::ascii_lower(domain[i]);
    }
    // Empty output fails here, for example the empty input on the plain ASCII path.
    if (result.empty()) return core::make_error("invalid domain");
    for (const char c : result) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
            return core::make_error("invalid domain");
    }
    return result;
}

}  // namespace brelt::url
