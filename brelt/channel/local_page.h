#pragma once
// Which page URLs count as the application's own (local) and which as remote.

#include <optional>
#include <string>
#include <vector>

#include "brelt/acl/command_authority.h"
#include "brelt/channel/scheme_form.h"
#include "brelt/url/url.h"

namespace brelt::channel {

// The framework's own content scheme.
inline constexpr std::string_view kContentScheme = "brelt";

struct LocalPageRule {
    SchemeForm form = SchemeForm::Native;
    std::vector<std::string> scheme_names;  // custom schemes registered on the web views
    std::optional<Url> frontend_url;        // the application's content URL
};

// Local when the URL is the framework's content origin, shares scheme, host and
// port with the front-end URL, or addresses one of the registered custom schemes
// in the web view's form; remote otherwise.
acl::OriginKind classify_page_url(const Url& url, const LocalPageRule& rule);

}  // namespace brelt::channel
