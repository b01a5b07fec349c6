// The debug form of a URL record: every component by name, texts quoted and
// escaped, absent values as None and present optional values as Some(...).

#include <string>

#include "brelt/url/url.h"
#include "core/debug_string.h"

namespace brelt::url {
namespace {

void append_quoted(std::string& out, std::string_view text) {
    out += core::debug_quoted(text);
}

void append_optional_text(std::string& out, std::optional<std::string_view> text) {
    if (!text) {
        out += "None";
        return;
    }
    out += "Some(";
    append_quoted(out, *text);
    out += ')';
}

void append_host(std::string& out, HostKind kind, std::optional<std::string_view> host) {
    if (kind == HostKind::None || !host) {
        out += "None";
        return;
    }
    switch (kind) {
        case HostKind::Ipv4:
            out += "Some(Ipv4(";
            out += *host;
            break;
        case HostKind::Ipv6:
            // The serialised host carries brackets; the debug form does not.
            out += "Some(Ipv6(";
            out += host->substr(1, host->size() - 2);
            break;
        default:
            out += "Some(Domain(";
            append_quoted(out, *host);
            break;
    }
    out += "))";
}

}  // namespace

std::string Url::debug_text() const {
    std::string out;
    out.reserve(href_.size() + 160);
    out += "Url { scheme: ";
    append_quoted(out, scheme());
    out += ", cannot_be_a_base: ";
    out += opaque_path_ ? "true" : "false";
    out += ", username: ";
    append_quoted(out, username());
    out += ", password: ";
    const std::string_view secret = password();
    append_optional_text(out, secret.empty() ? std::nullopt : std::optional<std::string_view>(secret));
    out += ", host: ";
    append_host(out, host_kind_, host());
    out += ", port: ";
    out += port_ ? "Some(" + std::to_string(*port_) + ")" : std::string("None");
    out += ", path: ";
    append_quoted(out, path());
    out += ", query: ";
    append_optional_text(out, query());
    out += ", fragment: ";
    append_optional_text(out, fragment());
    out += " }";
    return out;
}

}  // namespace brelt::url
