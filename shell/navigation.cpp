/*
 * Decides which addresses the main window may open by checking the scheme and then the host or
 * path. The kiosk host comes from the configured origin and is parsed on first use. on_navigation
 * logs each address before applying the rule.
 */
#include "shell/navigation.h"

#include <string>

#include "config/kiosk_origin.h"
#include "shell/logs.h"

namespace shell {
namespace {

std::string configured_kiosk_host() {
    auto origin = brelt::url::Url::parse(config::KIOSK_ORIGIN);
    if (!origin) return {};
    return std::string(origin->host().value_or(""));
}

}  // namespace

bool is_navigation_allowed(const brelt::url::Url& url, std::string_view kiosk_host) {
    const std::string_view scheme = url.scheme();
    if (scheme == "http") return url.host() == std::optional<std::string_view>("localhost");
    if (scheme == "https") return url.host().has_value() && *url.host() == kiosk_host;
    // About URLs are matched by path, so only "about:blank" and "about:srcdoc" pass.
    if (scheme == "about") return url.path() == "blank" || url.path() == "srcdoc";
    return false;
}

bool is_navigation_allowed(const brelt::url::Url& url) {
    // Worked out once: the origin is a build-time constant.
    static const std::string kiosk_host = configured_kiosk_host();
    return is_navigation_allowed(url, kiosk_host);
}

bool on_navigation(const brelt::url::Url& url) {
    // Refused addresses are logged too, since the log line comes before the decision.
    debug_log("on_navigation -> " + url.href());
    return is_navigation_allowed(url);
}

}  // namespace shell
