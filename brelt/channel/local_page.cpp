#include "brelt/channel/local_page.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace brelt::channel {
namespace {

constexpr std::string_view kLocalhostSuffix = ".localhost";

bool is_http(const url::Url& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

bool is_registered(std::string_view name, const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// In the host form a custom scheme NAME is served at the host NAME.localhost
// on the default port and nowhere else: any other host (NAME.example.org,
// NAME.localhost.example) is someone else's, and another port on a .localhost
// host is a real loopback server, not the web view's handler.
bool is_scheme_host(const url::Url& url, std::string_view name) {
    if (!is_http(url) || url.port()) return false;
    const std::string_view host = url.host().value_or("");
    return host.size() == name.size() + kLocalhostSuffix.size() && host.starts_with(name) &&
           host.ends_with(kLocalhostSuffix);
}

bool is_content_origin(const url::Url& url, SchemeForm form) {
    if (form == SchemeForm::Native) return url.scheme() == kContentScheme;
    return is_scheme_host(url, kContentScheme);
}

bool is_frontend(const url::Url& url, const std::optional<url::Url>& frontend) {
    return frontend && url.scheme() == frontend->scheme() && url.host() == frontend->host() &&
           url.port_or_default() == frontend->port_or_default();
}

bool addresses_custom_scheme(const url::Url& url, const LocalPageRule& rule) {
    if (rule.form == SchemeForm::Native) return is_registered(url.scheme(), rule.scheme_names);
    return std::any_of(rule.scheme_names.begin(), rule.scheme_names.end(),
                       [&](const std::string& name) { return is_scheme_host(url, name); });
}

// The scheme names that make a page local: the registered ones and the
// framework's own content scheme.
std::vector<std::string> local_scheme_names(const LocalPageRule& rule) {
    std::vector<std::string> names = rule.scheme_names;
    if (!is_registered(kContentScheme, names)) names.emplace_back(kContentScheme);
    return names;
}

// The origins of the custom schemes in the host form, as documents report them.
std::vector<std::string> host_form_origins(const LocalPageRule& rule) {
    std::vector<std::string> origins;
    for (const std::string& name : local_scheme_names(rule)) {
        for (std::string_view scheme : {"http://", "https://"}) {
            origins.push_back(std::string(scheme) + name + std::string(kLocalhostSuffix));
        }
    }
    return origins;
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

bool same_origin(const url::Url& a, const url::Url& b) {
    return a.host() && !a.host()->empty() && a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port_or_default() == b.port_or_default();
}

std::string channel_frame_test(const LocalPageRule& rule) {
    std::string test =
        "((origin) => {\n"
        "  if (self === top) return true;\n"
        // The top's origin as the browser keeps it for every frame, readable
        // whatever the frame's origin and untouched by any script.
        "  const ancestors = location.ancestorOrigins;\n"
        "  if (origin !== 'null' && ancestors && ancestors.length > 0 &&\n"
        "      origin === ancestors[ancestors.length - 1]) return true;\n";
    if (auto frontend = frontend_origin(rule)) {
        test += "  if (origin === " + script_json(*frontend) + ") return true;\n";
    }
    if (rule.form == SchemeForm::Native) {
        test += "  const schemes = " + script_json(local_scheme_names(rule)) + ";\n";
        test +=
            "  const end = typeof origin === 'string' ? origin.indexOf('://') : -1;\n"
            "  return end >= 0 && schemes.includes(origin.slice(0, end));\n";
    } else {
        // A document's origin is serialised with its host in lower case and
        // without the default port, so exact texts decide.
        test += "  return " + script_json(host_form_origins(rule)) + ".includes(origin);\n";
    }
    test += "})(self.origin)";
    return test;
}

}  // namespace brelt::channel
