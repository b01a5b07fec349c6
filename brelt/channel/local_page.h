#pragma once
// Which page URLs count as the application's own (local) and which as remote.

#include <optional>
#include <string>
#include <string_view>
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
    std::optional<url::Url> frontend_url;   // the application's content URL
};

// Local when the URL is the framework's content origin, shares scheme, host and
// port with the front-end URL, or addresses one of the registered custom schemes
// in the web view's form: natively by its scheme, in the host form as http or
// https on exactly the host NAME.localhost and the default port. Remote
// otherwise.
acl::OriginKind classify_page_url(const url::Url& url, const LocalPageRule& rule);

// The same rule in the page, for the document's origin: a script expression
// that is true when `origin` (a variable holding self.origin) is the origin
// of one of the application's own pages. Documents of about:blank,
// about:srcdoc and blob: addresses take their origin from the document that
// made them, so a frame of this kind is local exactly when its maker is.
std::string local_origin_test(const LocalPageRule& rule);

// Address patterns in WebKit's user-content form, "scheme://host/path" with
// "*" for any host or path, that take in every address the rule classes as
// local. The form cannot name a port, so the patterns take in some remote
// addresses too (the front-end host and the NAME.localhost hosts on any
// port); local_origin_test is exact.
std::vector<std::string> local_page_patterns(const LocalPageRule& rule);

}  // namespace brelt::channel
