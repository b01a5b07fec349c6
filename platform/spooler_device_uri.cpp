#include "platform/spooler_device_uri.h"

namespace platform {

std::string device_uri_without_userinfo(std::string_view uri) {
    const std::size_t scheme_end = uri.find("://");
    if (scheme_end == std::string_view::npos) return std::string(uri);
    const std::size_t authority_start = scheme_end + 3;
    std::size_t authority_end = uri.find_first_of("/?#", authority_start);
    if (authority_end == std::string_view::npos) authority_end = uri.size();
    // A password may itself hold '@' when written unencoded: the host follows the last one.
    const std::size_t at = uri.substr(authority_start, authority_end - authority_start).rfind('@');
    if (at == std::string_view::npos) return std::string(uri);
    std::string cleaned(uri.substr(0, authority_start));
    cleaned += uri.substr(authority_start + at + 1);
    return cleaned;
}

}  // namespace platform
