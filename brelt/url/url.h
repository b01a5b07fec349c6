#pragma once
// A URL as the WHATWG URL Standard parses and serialises it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace brelt::url {

enum class HostKind { None, Domain, Ipv4, Ipv6, Opaque, Empty };

class Url {
public:
    // The basic URL parser without state override. Fails with a short fixed
    // text that names the kind of failure: "relative URL without a base",
    // "empty host", "invalid domain", "invalid IPv4 address", "invalid IPv6
    // address", "invalid host", "invalid port" or "URL too long".
    static core::Result<Url> parse(std::string_view input, const Url* base = nullptr);

    // Serialisation.
    const std::string& href() const { return href_; }

    // Components in their serialised forms.
    std::string_view scheme() const;    // without ':', lower case
    std::string_view username() const;  // percent-encoded
    std::string_view password() const;  // percent-encoded
    HostKind host_kind() const { return host_kind_; }
    // The serialised host: a domain, "1.2.3.4", "[::1]", an opaque host or "".
    // Absent when the URL has no host.
    std::optional<std::string_view> host() const;
    std::optional<std::uint16_t> port() const { return port_; }
    // The port, or the scheme's default port when it has one.
    std::optional<std::uint16_t> port_or_default() const;
    std::string_view path() const;  // serialised path ("/a/b" or an opaque path)
    bool has_opaque_path() const { return opaque_path_; }
    std::optional<std::string_view> query() const;     // without '?'
    std::optional<std::string_view> fragment() const;  // without '#'
    bool is_special() const;

    // The URL API getters (WHATWG URL Standard, "API").
    std::string origin() const;         // "null" for opaque origins
    std::string protocol() const;       // scheme + ':'
    std::string host_and_port() const;  // the "host" getter
    std::string hostname() const;
    std::string port_text() const;
    std::string pathname() const;
    std::string search() const;
    std::string hash() const;

    // The URL API setters: each runs the basic URL parser with the matching
    // state override; a value the setter refuses leaves the URL unchanged and
    // returns false. One exception, as in the URL Standard: set_host keeps the new
    // host when the port after it is out of range (and returns false).
    bool set_href(std::string_view value);
    bool set_protocol(std::string_view value);
    bool set_username(std::string_view value);
    bool set_password(std::string_view value);
    bool set_host(std::string_view value);
    bool set_hostname(std::string_view value);
    bool set_port(std::string_view value);
    bool set_pathname(std::string_view value);
    bool set_search(std::string_view value);
    bool set_hash(std::string_view value);

    // The debug form of the URL record, e.g.
    // Url { scheme: "https", cannot_be_a_base: false, username: "", password: None,
    //       host: Some(Domain("example.com")), port: None, path: "/", query: None, fragment: None }
    std::string debug_text() const;

    friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

private:
    // The serialisation and the offsets of each component inside it keep the
    // getters free of allocation.
    std::string href_;
    std::uint32_t scheme_end_ = 0;  // index of ':'
    std::uint32_t username_end_ = 0;
    std::uint32_t host_start_ = 0;
    std::uint32_t host_end_ = 0;
    std::uint32_t path_start_ = 0;
    std::optional<std::uint32_t> query_start_;     // index of '?'
    std::optional<std::uint32_t> fragment_start_;  // index of '#'
    std::optional<std::uint16_t> port_;
    HostKind host_kind_ = HostKind::None;
    bool opaque_path_ = false;
    friend class UrlParser;
};

}  // namespace brelt::url
