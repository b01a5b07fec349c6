/*
 * Assembles the content-security policy for an origin by appending nine directives in a fixed
 * order, each a name followed by its space-separated sources, with "; " between directives. The
 * same text then serves as both the normal and the development policy of the security settings.
 */
#include "config/security_policy.h"

#include <initializer_list>

namespace config {
namespace {

// "wss://" and the host of a "scheme://host" origin.
std::string websocket_origin(std::string_view origin) {
    const std::size_t separator = origin.find("://");
    const std::string_view host = separator == std::string_view::npos ? origin : origin.substr(separator + 3);
    return "wss://" + std::string(host);
}

void append_directive(std::string& policy, std::string_view name,
                      std::initializer_list<std::string_view> sources) {
    // The separator goes only between directives, so the first one starts the text bare.
    if (!policy.empty()) policy += "; ";
    policy += name;
    for (const std::string_view source : sources) {
        policy += ' ';
        policy += source;
    }
}

}  // namespace

std::string content_security_policy(std::string_view origin) {
    const std::string wss = websocket_origin(origin);
    std::string policy;
    policy.reserve(286 + 8 * origin.size());
    append_directive(policy, "default-src", {"'self'", origin});
    append_directive(policy, "script-src", {"'self'", origin, "'unsafe-inline'", "'unsafe-eval'"});
    append_directive(policy, "style-src", {"'self'", origin, "'unsafe-inline'"});
    append_directive(policy, "img-src", {"'self'", origin, "data:", "blob:"});
    append_directive(policy, "font-src", {"'self'", origin, "data:"});
    append_directive(policy, "connect-src",
                     {"'self'", origin, wss, "ipc:", "http://ipc.localhost", "https://ipc.brelt.localhost"});
    append_directive(policy, "frame-src", {"'self'", origin});
    append_directive(policy, "object-src", {"'none'"});
    append_directive(policy, "base-uri", {"'self'"});
    return policy;
}

brelt::SecurityPolicy security_policy(std::string_view origin) {
    brelt::SecurityPolicy security;
    security.csp = content_security_policy(origin);
    // Development uses the very same policy, so pages behave alike in both modes.
    security.dev_csp = security.csp;
    security.freeze_prototype = false;
    security.asset_protocol_enabled = false;
    security.pattern = "brownfield";
    return security;
}

}  // namespace config
