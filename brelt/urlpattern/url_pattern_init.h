#pragma once
// The dictionary form of a URL pattern or of a URL to match, component by
// component, and its processing against a base URL.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace brelt::urlpattern {

struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;

    friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

// What the dictionary describes: a pattern (its values stay pattern syntax)
// or a URL (its values are canonicalised).
enum class InitType { Pattern, Url };

// Fills the components of init over the given defaults: the base URL
// supplies the components that init leaves out and that are less specific
// than the ones it gives; the given components are canonicalised for a URL.
core::Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type,
                                          const UrlPatternInit& defaults = {});

}  // namespace brelt::urlpattern
