#pragma once
// The host parser and serialiser of the URL Standard.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "brelt/url/url.h"
#include "core/result.h"

namespace brelt::url {

// A parsed host, kept in its serialised form ("example.com", "1.2.3.4",
// "[::1]", an opaque host or "" for the empty host).
struct Host {
    HostKind kind = HostKind::Empty;
    std::string text;
};

// The host parser: `is_opaque` is true for URLs that are not special.
core::Result<Host> parse_host(std::string_view input, bool is_opaque);

using Ipv6Address = std::array<std::uint16_t, 8>;

std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
void append_ipv4(std::string& out, std::uint32_t address);
void append_ipv6(std::string& out, const Ipv6Address& address);

// Whether the last label of an ASCII domain is a number, which makes the
// domain an IPv4 address or a failure.
bool ends_in_a_number(std::string_view domain);

}  // namespace brelt::url
