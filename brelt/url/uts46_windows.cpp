#include <cstddef>
#include <optional>

#include "brelt/url/punycode.h"
#include "brelt/url/uts46.h"
#include "core/utf8.h"
#include "platform/idna_windows.h"

namespace brelt::url {
namespace {

// UTS #46 refuses an "xn--" label that is not Punycode, that stands for an
// empty or all-ASCII label, or whose Unicode form does not map back to it.
// Where the system's IDNA is not UTS #46 it may pass such labels through, so
// each one is checked here (a valid label costs one more conversion).
bool ace_label_is_valid(std::string_view label) {
    const std::optional<std::u32string> decoded = punycode_decode(label.substr(4));
    if (!decoded || decoded->empty()) return false;
    std::string unicode;
    bool ascii_only = true;
    for (const char32_t c : *decoded) {
        ascii_only = ascii_only && c < 0x80;
        core::append_utf8(unicode, c);
    }
    if (ascii_only) return false;
    const core::Result<std::string> again = platform::system_domain_to_ascii(unicode);
    return again.ok() && *again == label;
}

}  // namespace

core::Result<std::string> uts46_to_ascii(std::string_view domain) {
    std::string ascii = ZP_TRY(platform::system_domain_to_ascii(domain));
    std::size_t start = 0;
    while (start <= ascii.size()) {
        std::size_t end = ascii.find('.', start);
        if (end == std::string::npos) end = ascii.size();
        const std::string_view label = std::string_view(ascii).substr(start, end - start);
        if (label.starts_with("xn--") && !ace_label_is_valid(label))
            return core::make_error("invalid domain");
        start = end + 1;
    }
    return ascii;
}

}  // namespace brelt::url
