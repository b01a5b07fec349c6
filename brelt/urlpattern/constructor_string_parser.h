#pragma once
// The shorthand string form of a URL pattern ("https://example.com/:id")
// split into its components.

#include <string_view>

#include "brelt/urlpattern/url_pattern_init.h"
#include "core/result.h"

namespace brelt::urlpattern {

// The components that the string names, as pattern text. A string that names
// a host but no port gets the empty port (the scheme's default port only).
core::Result<UrlPatternInit> parse_constructor_string(std::string_view input);

}  // namespace brelt::urlpattern
