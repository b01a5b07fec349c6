#include "brelt/channel/local_page.h"

#include <algorithm>

namespace brelt::channel {
namespace {

bool is_http(const Url& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

bool is_registered(std::string_view name, const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_content_origin(const Url& url, SchemeForm form) {
    if (form == SchemeForm::Native) return url.scheme() == kContentScheme;
    std::string content_host(kContentScheme);
    content_host += ".localhost";
    return is_http(url) && url.host() == content_host;
}

bool is_frontend(const Url& url, const std::optional<Url>& frontend) {
    return frontend && url.scheme() == frontend->scheme() && url.host() == frontend->host() &&
           url.port_or_default() == frontend->port_or_default();
}

bool addresses_custom_scheme(const Url& url, const LocalPageRule& rule) {
    if (rule.form == SchemeForm::Native) return is_registered(url.scheme(), rule.scheme_names);
    if (!is_http(url)) return false;
    const std::string_view host = url.host().value_or("");
    const std::size_t dot = host.find('.');
    return dot != std::string_view::npos && is_registered(host.substr(0, dot), rule.scheme_names);
}

}  // namespace

acl::OriginKind classify_page_url(const Url& url, const LocalPageRule& rule) {
    const bool local = is_content_origin(url, rule.form) || is_frontend(url, rule.frontend_url) ||
                       addresses_custom_scheme(url, rule);
    return local ? acl::OriginKind::Local : acl::OriginKind::Remote;
}

}  // namespace brelt::channel
