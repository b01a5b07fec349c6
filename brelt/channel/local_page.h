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

// Whether two URLs have one origin: the same scheme, host and port (the
// scheme's default when none is written). Only URLs with a non-empty host
// have one;
// this holds for the custom schemes too, whose documents WebKit gives the
// tuple origin of their address.
bool same_origin(const url::Url& a, const url::Url& b);

// Which documents the channel's scripts serve, as a script expression that
// the page evaluates at document start, before any script of its own: the
// main frame's document (the navigation hook has judged it); a frame whose
// origin is the main frame's; and a frame of one of the application's own
// pages by the rule above, for its document's origin. Documents of
// about:blank, about:srcdoc and blob: addresses take their origin from the
// document that made them, so such a frame is served exactly when its maker
// is. An opaque origin ("null") is never taken for the main frame's.
std::string channel_frame_test(const LocalPageRule& rule);

}  // namespace brelt::channel
