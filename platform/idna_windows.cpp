/*
 * Converts UTF-8 domains to ASCII with the system's IDNA: the UTS #46 entry points of icu.dll when
 * that library loads and opens, otherwise the NLS function IdnToAscii. system_uts46 tries ICU once
 * per process and caches the outcome, present or absent, so every later call takes the same path.
 * icu_to_ascii retries once with the size ICU reports and accepts only the error bits that the
 * disabled UTS #46 checks produce. nls_to_ascii goes through UTF-16 and lower-cases the result.
 */
#include "platform/idna_windows.h"

#include <windows.h>

#include <climits>
#include <optional>

#include "core/ascii.h"
#include "platform/icu_idna_abi.h"
#include "platform/wide_text_windows.h"

namespace platform {
namespace {

// UTS #46 in the system's ICU, opened once: the object is immutable and
// serves every thread for the life of the process, like the DLL itself.
struct SystemUts46 {
    const void* idna = nullptr;
    icu_abi::NameToAsciiUtf8 name_to_ascii = nullptr;
};

std::optional<SystemUts46> open_system_uts46() {
    // The system folder only: a DLL of that name anywhere else is not the system's.
    HMODULE library = ::LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) return std::nullopt;
    const auto open = reinterpret_cast<icu_abi::OpenUts46>(
        reinterpret_cast<void*>(::GetProcAddress(library, "uidna_openUTS46")));
    const auto name_to_ascii = reinterpret_cast<icu_abi::NameToAsciiUtf8>(
        reinterpret_cast<void*>(::GetProcAddress(library, "uidna_nameToASCII_UTF8")));
    // A library lacking either export is treated as no ICU, which leaves the IdnToAscii path.
    if (open == nullptr || name_to_ascii == nullptr) return std::nullopt;
    int status = icu_abi::kZeroError;
    const void* idna = open(icu_abi::kCheckBidi | icu_abi::kCheckContextJ | icu_abi::kNontransitionalToAscii |
                                icu_abi::kNontransitionalToUnicode,
                            &status);
    // ICU error codes are positive; negative codes are warnings and let the open succeed.
    if (status > icu_abi::kZeroError || idna == nullptr) return std::nullopt;
    return SystemUts46{idna, name_to_ascii};
}

const std::optional<SystemUts46>& system_uts46() {
    // A function-local static is initialised once even with many threads, and a failed open is
    // cached as well, so loading is never retried.
    static const std::optional<SystemUts46> instance = open_system_uts46();
    return instance;
}

// These are the bits that only CheckHyphens and VerifyDnsLength report; with both off they are
// masked out of info.errors before testing it.
constexpr std::uint32_t kIgnoredErrors = icu_abi::kErrorEmptyLabel | icu_abi::kErrorLabelTooLong |
                                         icu_abi::kErrorDomainNameTooLong | icu_abi::kErrorLeadingHyphen |
                                         icu_abi::kErrorTrailingHyphen | icu_abi::kErrorHyphen34;

core::Result<std::string> icu_to_ascii(const SystemUts46& uts46, std::string_view domain) {
    // Sixteen spare bytes leave room for the "xn--" prefixes that encoded labels gain; a longer
    // result is handled by the retry.
    std::string out(domain.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        int status = icu_abi::kZeroError;
        // The size field is set to the structure's size before the call, as the ICU interface
        // expects.
        icu_abi::IdnaInfo info{static_cast<std::int16_t>(sizeof(icu_abi::IdnaInfo)), 0, 0, 0, 0, 0};
        const std::int32_t length =
            uts46.name_to_ascii(uts46.idna, domain.data(), static_cast<std::int32_t>(domain.size()),
                                out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
        // On overflow ICU returns the length it needs, so the second attempt gets exactly that; an
        // overflow on the second attempt fails at the status check below.
        if (status == icu_abi::kBufferOverflowError && attempt == 0 && length > 0) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (status > icu_abi::kZeroError || (info.errors & ~kIgnoredErrors) != 0 || length < 0)
            return core::make_error("invalid domain");
        // length is what was written, so the spare bytes are trimmed.
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return core::make_error("invalid domain");
}

// IdnToAscii refuses unassigned code points (no IDN_ALLOW_UNASSIGNED) and
// applies no STD3 rules (no IDN_USE_STD3_ASCII_RULES), as UTS #46 is set above.
core::Result<std::string> nls_to_ascii(std::string_view domain) {
    const std::wstring wide = to_wide(domain);
    // IdnToAscii takes an int length, so a longer input is refused before the cast.
    if (wide.size() > static_cast<std::size_t>(INT_MAX)) return core::make_error("invalid domain");
    const int input_length = static_cast<int>(wide.size());
    // The first call, with no buffer, returns the needed length in UTF-16 units; the second call
    // fills a buffer of that size.
    const int needed = ::IdnToAscii(0, wide.data(), input_length, nullptr, 0);
    if (needed <= 0) return core::make_error("invalid domain");
    std::wstring ascii(static_cast<std::size_t>(needed), L'\0');
    const int written = ::IdnToAscii(0, wide.data(), input_length, ascii.data(), needed);
    if (written <= 0) return core::make_error("invalid domain");
    ascii.resize(static_cast<std::size_t>(written));
    // IdnToAscii lower-cases only the labels it encodes; UTS #46 maps them all.
    return core::ascii_lowercase(to_utf8(ascii));
}

}  // namespace

bool system_idna_is_uts46() {
    return system_uts46().has_value();
}

core::Result<std::string> system_domain_to_ascii(std::string_view utf8_domain) {
    // Keeps domain.size() + 16 and the int32 lengths passed to ICU within range.
    if (utf8_domain.size() > static_cast<std::size_t>(INT32_MAX / 2))
        return core::make_error("invalid domain");
    if (const std::optional<SystemUts46>& uts46 = system_uts46()) return icu_to_ascii(*uts46, utf8_domain);
    return nls_to_ascii(utf8_domain);
}

}  // namespace platform
