#pragma once
// The main window's navigation rule: https on the kiosk host, http on
// localhost (any port and path), about:blank and about:srcdoc.

#include <string_view>

#include "brelt/url/url.h"

namespace shell {

bool is_navigation_allowed(const brelt::url::Url& url, std::string_view kiosk_host);
// The rule for the configured kiosk web origin.
bool is_navigation_allowed(const brelt::url::Url& url);

// The navigation hook: logs "on_navigation -> {url}" and applies the rule.
bool on_navigation(const brelt::url::Url& url);

}  // namespace shell
