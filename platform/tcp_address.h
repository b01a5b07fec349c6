#pragma once
// Numeric socket addresses in their standard textual forms: "a.b.c.d:port"
// and "[ipv6]:port" or "[ipv6%scope]:port". No name is resolved and nothing is
// trimmed; any other text does not parse.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

struct SocketAddress {
    enum class Family { Ipv4, Ipv6 };

    Family family = Family::Ipv4;
    // Network byte order; IPv4 uses the first four bytes.
    std::array<std::uint8_t, 16> bytes{};
    std::uint32_t scope_id = 0;  // IPv6 only
    std::uint16_t port = 0;

    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

// IPv4 parts are decimal 0-255 without leading zeros; IPv6 groups are one to
// four hexadecimal digits, with at most one "::" that stands for at least one
// zero group and an optional dotted IPv4 tail; scope id and port are decimal.
std::optional<SocketAddress> parse_socket_address(std::string_view text);

}  // namespace platform
