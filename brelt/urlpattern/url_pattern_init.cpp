/*
 * Completes a partial dictionary of URL components for pattern creation or matching. process_init
 * starts from the given defaults, then lets a parsed base URL supply the components that are less
 * specific than any component the dictionary gives. After that it applies the dictionary's own
 * components, stripping a trailing ":" from the protocol and a leading "?" or "#" from search and
 * hash. In URL mode it canonicalises each value, while pattern mode keeps the values as pattern
 * syntax and escapes the text inherited from the base. A relative pathname is joined to the base
 * URL's directory before processing.
 */
#include "brelt/urlpattern/url_pattern_init.h"

#include "brelt/url/url.h"
#include "brelt/urlpattern/canonicalize.h"
#include "brelt/urlpattern/pattern_parser.h"

namespace brelt::urlpattern {
namespace {

// Text from the base URL is literal. In pattern mode it is escaped so characters such as "*" or
// ":" are not read as pattern syntax, and in URL mode it is returned unchanged.
std::string process_base_url_string(std::string_view input, InitType type) {
    if (type != InitType::Pattern) return std::string(input);
    return escape_pattern_string(input);
}

// Only "/" marks an absolute path in URL mode. Pattern mode also accepts "\/" and "{/", so "{/}a"
// counts as absolute, and an empty string is always relative.
bool is_absolute_pathname(std::string_view input, InitType type) {
    if (input.empty()) return false;
    if (input[0] == '/') return true;
    if (type == InitType::Url) return false;
    if (input.size() < 2) return false;
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

std::string strip_leading(std::string_view value, char c) {
    if (!value.empty() && value.front() == c) value.remove_prefix(1);
    return std::string(value);
}

// With an empty protocol the hierarchical canonicaliser is used as well, and opaque
// canonicalisation applies only to a known non-special protocol.
core::Result<std::string> process_pathname(std::string_view value, std::string_view protocol, InitType type) {
    if (type == InitType::Pattern) return std::string(value);
    if (is_special_scheme(protocol) || protocol.empty()) return canonicalize_pathname(value);
    return canonicalize_opaque_pathname(value);
}

}  // namespace

core::Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                          const UrlPatternInit& defaults) {
    // Defaults may carry a base_url, but the result never does.
    UrlPatternInit result = defaults;
    result.base_url.reset();

    std::optional<url::Url> base_url;
    if (init.base_url) {
        auto parsed = url::Url::parse(*init.base_url);
        if (!parsed) return core::make_error("invalid base URL \"" + *init.base_url + "\"");
        base_url = std::move(parsed).value();
        const url::Url& base = *base_url;
        const bool has_protocol = init.protocol.has_value();
        const bool has_hostname = init.hostname.has_value();
        const bool has_port = init.port.has_value();
        const bool has_pathname = init.pathname.has_value();
        const bool has_search = init.search.has_value();
        if (!has_protocol) result.protocol = process_base_url_string(base.scheme(), type);
        // Username and password are never inherited by a pattern.
        if (type != InitType::Pattern && !has_protocol && !has_hostname && !has_port && !init.username) {
            result.username = process_base_url_string(base.username(), type);
        }
        if (type != InitType::Pattern && !has_protocol && !has_hostname && !has_port && !init.username &&
            !init.password) {
            result.password = process_base_url_string(base.password(), type);
        }
        if (!has_protocol && !has_hostname) {
            result.hostname = process_base_url_string(base.host().value_or(""), type);
        }
        if (!has_protocol && !has_hostname && !has_port) {
            // The port is stored as decimal digits without escaping, or "" when the base URL has
            // no port.
            result.port = base.port() ? std::to_string(*base.port()) : std::string();
        }
        if (!has_protocol && !has_hostname && !has_port && !has_pathname) {
            result.pathname = process_base_url_string(base.path(), type);
        }
        if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search) {
            result.search = process_base_url_string(base.query().value_or(""), type);
        }
        if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search && !init.hash) {
            result.hash = process_base_url_string(base.fragment().value_or(""), type);
        }
    }

    if (init.protocol) {
        std::string stripped = *init.protocol;
        // Removes one trailing ":", so "https:" becomes "https".
        if (!stripped.empty() && stripped.back() == ':') stripped.pop_back();
        result.protocol = type == InitType::Pattern ? stripped : ZP_TRY(canonicalize_protocol(stripped));
    }
    if (init.username) {
        result.username =
            type == InitType::Pattern ? *init.username : ZP_TRY(canonicalize_username(*init.username));
    }
    if (init.password) {
        result.password =
            type == InitType::Pattern ? *init.password : ZP_TRY(canonicalize_password(*init.password));
    }
    if (init.hostname) {
        result.hostname =
            type == InitType::Pattern ? *init.hostname : ZP_TRY(canonicalize_hostname(*init.hostname));
    }
    // Port canonicalisation uses the final protocol, which may have come from the base URL, so
    // this step must follow protocol processing.
    const std::string result_protocol = result.protocol.value_or("");
    if (init.port) {
        result.port = type == InitType::Pattern
                          ? *init.port
                          : ZP_TRY(canonicalize_port_for_protocol(*init.port, result_protocol));
    }
    if (init.pathname) {
        std::string pathname = *init.pathname;
        // Example: base path "/a/b" and pathname "c" give "/a/c". Nothing is joined when the base
        // path is opaque or contains no "/". In pattern mode the base path is escaped before the
        // join.
        if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
            // A relative pathname resolves against the base URL's directory.
            const std::string base_path = process_base_url_string(base_url->path(), type);
            const std::size_t slash = base_path.rfind('/');
            if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
        }
        // Uses the final protocol to choose between hierarchical and opaque canonicalisation.
        result.pathname = ZP_TRY(process_pathname(pathname, result_protocol, type));
    }
    if (init.search) {
        const std::string stripped = strip_leading(*init.search, '?');
        result.search = type == InitType::Pattern ? stripped : ZP_TRY(canonicalize_search(stripped));
    }
    if (init.hash) {
        const std::string stripped = strip_leading(*init.hash, '#');
        result.hash = type == InitType::Pattern ? stripped : ZP_TRY(canonicalize_hash(stripped));
    }
    return result;
}

}  // namespace brelt::urlpattern
