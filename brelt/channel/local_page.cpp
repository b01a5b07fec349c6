#include "brelt/channel/local_page.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace brelt::channel {
namespace {

bool is_http(const url::Url& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

bool is_registered(std::string_view name, const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_content_origin(const url::Url& url, SchemeForm form) {
    if (form == SchemeForm::Native) return url.scheme() == kContentScheme;
    std::string content_host(kContentScheme);
    content_host += ".localhost";
    return is_http(url) && url.host() == content_host;
}

bool is_frontend(const url::Url& url, const std::optional<url::Url>& frontend) {
    return frontend && url.scheme() == frontend->scheme() && url.host() == frontend->host() &&
           url.port_or_default() == frontend->port_or_default();
}

bool addresses_custom_scheme(const url::Url& url, const LocalPageRule& rule) {
    if (rule.form == SchemeForm::Native) return is_registered(url.scheme(), rule.scheme_names);
    if (!is_http(url)) return false;
    const std::string_view host = url.host().value_or("");
    const std::size_t dot = host.find('.');
    return dot != std::string_view::npos && is_registered(host.substr(0, dot), rule.scheme_names);
}

// The scheme names that make a page local: the registered ones and the
// framework's own content scheme.
std::vector<std::string> local_scheme_names(const LocalPageRule& rule) {
    std::vector<std::string> names = rule.scheme_names;
    if (!is_registered(kContentScheme, names)) names.emplace_back(kContentScheme);
    return names;
}

// The front end's origin as documents report it, when it has a tuple origin.
std::optional<std::string> frontend_origin(const LocalPageRule& rule) {
    if (!rule.frontend_url) return std::nullopt;
    std::string origin = rule.frontend_url->origin();
    if (origin == "null") return std::nullopt;
    return origin;
}

std::string script_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

acl::OriginKind classify_page_url(const url::Url& url, const LocalPageRule& rule) {
    const bool local = is_content_origin(url, rule.form) || is_frontend(url, rule.frontend_url) ||
                       addresses_custom_scheme(url, rule);
    return local ? acl::OriginKind::Local : acl::OriginKind::Remote;
}

std::string local_origin_test(const LocalPageRule& rule) {
    std::string test = "((origin) => {\n";
    if (auto frontend = frontend_origin(rule)) {
        test += "  if (origin === " + script_json(*frontend) + ") return true;\n";
    }
    test += "  const schemes = " + script_json(local_scheme_names(rule)) + ";\n";
    test +=
        "  const end = typeof origin === 'string' ? origin.indexOf('://') : -1;\n"
        "  if (end < 0) return false;\n"
        "  const scheme = origin.slice(0, end);\n";
    if (rule.form == SchemeForm::Native) {
        test += "  return schemes.includes(scheme);\n";
    } else {
        test +=
            "  if (scheme !== 'http' && scheme !== 'https') return false;\n"
            "  const host = origin.slice(end + 3).split(':')[0];\n"
            "  const dot = host.indexOf('.');\n"
            "  return dot >= 0 && schemes.includes(host.slice(0, dot));\n";
    }
    test += "})(self.origin)";
    return test;
}

std::vector<std::string> local_page_patterns(const LocalPageRule& rule) {
    // In the host form a custom scheme is the first label of an http host,
    // which the form cannot express: every http and https address.
    if (rule.form == SchemeForm::HttpHost) return {"*://*/*"};
    std::vector<std::string> patterns;
    if (frontend_origin(rule)) {
        patterns.push_back(std::string(rule.frontend_url->scheme()) + "://" + rule.frontend_url->hostname() +
                           "/*");
    }
    for (const std::string& name : local_scheme_names(rule)) patterns.push_back(name + "://*/*");
    return patterns;
}

}  // namespace brelt::channel
