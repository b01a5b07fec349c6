#include "brelt/urlpattern/canonicalize.h"

#include <array>

#include "brelt/url/url.h"
#include "core/ascii.h"
#include "core/hex.h"

namespace brelt::urlpattern {
namespace {

constexpr std::string_view kDummyUrl = "https://dummy.invalid/";

core::Result<url::Url> dummy_url(std::string_view text = kDummyUrl) {
    auto url = url::Url::parse(text);
    if (!url) return core::make_error("the URL parser refuses the dummy URL " + std::string(text));
    return std::move(url).value();
}

core::Error refused(std::string_view component, std::string_view value) {
    return core::make_error("invalid " + std::string(component) + " \"" + std::string(value) + "\"");
}

// The hostname setter stops at these code points (or drops tabs and newlines)
// and keeps what came before; a hostname that holds one is refused instead.
bool ends_or_splits_a_host(char c) {
    constexpr std::string_view kSeparators = "\t\n\r#/?\\";
    return kSeparators.find(c) != std::string_view::npos;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
    constexpr std::array<std::string_view, 6> kSpecial = {"ftp", "file", "http", "https", "ws", "wss"};
    for (const std::string_view special : kSpecial) {
        if (scheme == special) return true;
    }
    return false;
}

std::optional<std::string_view> default_port_text(std::string_view scheme) {
    if (scheme == "ftp") return "21";
    if (scheme == "http" || scheme == "ws") return "80";
    if (scheme == "https" || scheme == "wss") return "443";
    return std::nullopt;
}

core::Result<std::string> canonicalize_protocol(std::string_view value) {
    if (value.empty()) return std::string();
    auto url = url::Url::parse(std::string(value) + "://dummy.invalid/");
    if (!url) return refused("protocol", value);
    return std::string(url->scheme());
}

core::Result<std::string> canonicalize_username(std::string_view value) {
    if (value.empty()) return std::string();
    url::Url url = ZP_TRY(dummy_url());
    if (!url.set_username(value)) return refused("username", value);
    return std::string(url.username());
}

core::Result<std::string> canonicalize_password(std::string_view value) {
    if (value.empty()) return std::string();
    url::Url url = ZP_TRY(dummy_url());
    if (!url.set_password(value)) return refused("password", value);
    return std::string(url.password());
}

core::Result<std::string> canonicalize_hostname(std::string_view value) {
    if (value.empty()) return std::string();
    for (const char c : value) {
        if (ends_or_splits_a_host(c)) return refused("hostname", value);
    }
    url::Url url = ZP_TRY(dummy_url());
    if (!url.set_hostname(value)) return refused("hostname", value);
    return std::string(url.host().value_or(""));
}

core::Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (const char c : value) {
        const bool hex = core::hex_value(c) >= 0;
        if (!hex && c != '[' && c != ']' && c != ':') return refused("IPv6 hostname", value);
        result.push_back(core::ascii_lower(c));
    }
    return result;
}

core::Result<std::string> canonicalize_port(std::string_view value) {
    if (value.empty()) return std::string();
    url::Url url = ZP_TRY(dummy_url());
    for (const char c : value) {
        if (c < '0' || c > '9') return refused("port", value);
    }
    if (!url.set_port(value)) return refused("port", value);
    return url.port() ? std::to_string(*url.port()) : std::string();
}

core::Result<std::string> canonicalize_port_for_protocol(std::string_view value, std::string_view protocol) {
    if (value.empty()) return std::string();
    for (const char c : value) {
        if (c < '0' || c > '9') return refused("port", value);
    }
    // The dummy takes the protocol as its scheme so that its default port is
    // dropped; a scheme without a default port (or without hosts) takes a
    // non-special dummy, which keeps every port.
    auto url = url::Url::parse(std::string(protocol) + "://dummy.invalid/");
    if (protocol.empty() || protocol == "file" || !url) url = ZP_TRY(dummy_url("x-dummy://dummy.invalid/"));
    if (!url->set_port(value)) return refused("port", value);
    return url->port() ? std::to_string(*url->port()) : std::string();
}

core::Result<std::string> canonicalize_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    // The setter makes every path absolute; a piece of a pathname need not be,
    // so a relative piece gets "/-" in front, dropped again from the result
    // (the "-" keeps a leading "." from being read as a dot segment).
    const bool leading_slash = value.front() == '/';
    const std::string modified_value = leading_slash ? std::string(value) : "/-" + std::string(value);
    url::Url url = ZP_TRY(dummy_url());
    if (!url.set_pathname(modified_value)) return refused("pathname", value);
    std::string result = url.pathname();
    if (!leading_slash) result.erase(0, std::min<std::size_t>(2, result.size()));
    return result;
}

core::Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    // No setter writes an opaque path, so the piece is parsed as the path of a
    // URL that has one. The "-" on either side keeps the parser from reading a
    // leading "/" as a hierarchical path and from trimming spaces and
    // controls at either end; both are dropped again.
    auto url = url::Url::parse("x-dummy:-" + std::string(value) + "-");
    if (!url || !url->has_opaque_path()) return refused("opaque pathname", value);
    std::string path(url->path());
    const bool path_ends_in_value = value.find_first_of("?#") == std::string_view::npos;
    path.erase(0, 1);
    if (path_ends_in_value && !path.empty()) path.pop_back();
    return path;
}

core::Result<std::string> canonicalize_search(std::string_view value) {
    if (value.empty()) return std::string();
    url::Url url = ZP_TRY(dummy_url());
    // The setter drops one leading "?", which belongs to the value here.
    if (!url.set_search("?" + std::string(value))) return refused("search", value);
    return std::string(url.query().value_or(""));
}

core::Result<std::string> canonicalize_hash(std::string_view value) {
    if (value.empty()) return std::string();
    url::Url url = ZP_TRY(dummy_url());
    // The setter drops one leading "#", which belongs to the value here.
    if (!url.set_hash("#" + std::string(value))) return refused("hash", value);
    return std::string(url.fragment().value_or(""));
}

}  // namespace brelt::urlpattern
