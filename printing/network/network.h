#pragma once
// Network receipt printers: raw bytes over one TCP connection per job, and a
// reachability check. The target is "{address}:{port}" and must be a numeric
// socket address (a bare IPv4 address or a bracketed IPv6 one); no name is
// resolved.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace printing::network {

inline constexpr std::chrono::milliseconds kSendConnectTimeout{5000};
inline constexpr std::chrono::milliseconds kCheckConnectTimeout{3000};
inline constexpr std::chrono::milliseconds kSendTimeout{10000};

// Connects within 5 s, writes every byte with a 10 s time-out per send, ends
// the stream and waits for the printer to close its side (what it sends is
// read and dropped) until 10 s pass without it taking more of the stream,
// then closes. A reset before the printer's close is an error.
core::Result<void> send_network(std::string_view address, std::uint16_t port,
                                std::span<const std::uint8_t> data);

// Succeeds when a connection is established within 3 s; sends nothing.
core::Result<void> check_network_printer(std::string_view address, std::uint16_t port);

struct Timeouts {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds send;
};

// "{address}:{port}", the port in decimal.
std::string target_text(std::string_view address, std::uint16_t port);

// The operations above with time-outs of the caller's choosing (tests).
core::Result<void> send_network(std::string_view address, std::uint16_t port,
                                std::span<const std::uint8_t> data, Timeouts timeouts);
core::Result<void> check_network_printer(std::string_view address, std::uint16_t port,
                                         std::chrono::milliseconds connect_timeout);

}  // namespace printing::network
