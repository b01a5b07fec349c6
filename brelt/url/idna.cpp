#include "brelt/url/idna.h"

#include <unicode/uidna.h>

#include <cstddef>
#include <cstdint>

#include "core/ascii.h"
#include "core/panic.h"

namespace brelt::url {
namespace {

// The UTS #46 object is immutable once opened, so one instance serves every
// thread; it lives as long as the process.
const UIDNA* uts46() {
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* opened =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
        if (U_FAILURE(status) || opened == nullptr) core::panic("cannot open the UTS #46 IDNA mapping");
        return opened;
    }();
    return instance;
}

// Errors that only CheckHyphens or VerifyDnsLength would report; both are off.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// ASCII input without a punycode label maps to its lower-case form, so ICU
// is needed only for the rest.
bool needs_uts46(std::string_view domain) {
    bool label_start = true;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        const char c = domain[i];
        if (static_cast<unsigned char>(c) >= 0x80) return true;
        if (label_start && i + 3 < domain.size() && core::ascii_lower(c) == 'x' &&
            core::ascii_lower(domain[i + 1]) == 'n' && domain[i + 2] == '-' && domain[i + 3] == '-') {
            return true;
        }
        label_start = c == '.';
    }
    return false;
}

core::Result<std::string> uts46_to_ascii(std::string_view domain) {
    std::string out(domain.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t length =
            uidna_nameToASCII_UTF8(uts46(), domain.data(), static_cast<std::int32_t>(domain.size()),
                                   out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0)
            return core::make_error("invalid domain");
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return core::make_error("invalid domain");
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
    if (domain.size() > static_cast<std::size_t>(INT32_MAX / 2)) return core::make_error("invalid domain");
    std::string result;
    if (needs_uts46(domain)) {
        result = ZP_TRY(uts46_to_ascii(domain));
    } else {
        result.resize(domain.size());
        for (std::size_t i = 0; i < domain.size(); ++i) result[i] = core::ascii_lower(domain[i]);
    }
    if (result.empty()) return core::make_error("invalid domain");
    for (const char c : result) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
            return core::make_error("invalid domain");
    }
    return result;
}

}  // namespace brelt::url
