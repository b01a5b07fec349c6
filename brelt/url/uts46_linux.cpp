/*
 * Converts a non-ASCII domain to ASCII with ICU's UTS #46 support, using BiDi and CONTEXTJ checks
 * and nontransitional processing. One IDNA object is opened on first use and shared for the rest
 * of the process. uts46_to_ascii writes into a buffer slightly larger than the input and retries
 * once when ICU reports overflow.
 */
#include <unicode/uidna.h>

#include <cstdint>

#include "brelt/url/uts46.h"
#include "core/panic.h"

namespace brelt::url {
namespace {

// The UTS #46 object is immutable once opened, so one instance serves every
// thread; it lives as long as the process.
const UIDNA* uts46() {
    // A function-local static is initialised once, even with concurrent callers.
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

}  // namespace

core::Result<std::string> uts46_to_ascii(std::string_view domain) {
    std::string out(domain.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t length =
            uidna_nameToASCII_UTF8(uts46(), domain.data(), static_cast<std::int32_t>(domain.size()),
                                   out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
        // On overflow ICU returns the length it needs, so the second attempt gets an exact buffer;
        // an overflow on that attempt is reported as a failure.
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        // Only errors outside kIgnoredErrors reject the domain.
        if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0)
            return core::make_error("invalid domain");
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return core::make_error("invalid domain");
}

}  // namespace brelt::url
