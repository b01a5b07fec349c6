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
// How long a printer that has acknowledged the whole ticket and its end still
// has to close before we do. Our close resets the connection if the printer
// talks on (status bytes) after it, and a reset may throw away what the
// printer has received but not read yet: at most its receive window, a few
// KiB (4 KiB on many). A receipt printer takes that in at its print speed:
// 4 KiB of raster is 57 rows of a 576-dot head, 7 mm of paper at 8 dots a
// millimetre, under 0.1 s at 100 mm/s; text goes faster still. Half a second leaves room for a
// window several times larger on a slow printer and keeps each print call,
// and so the event loop, held for well under a second.
inline constexpr std::chrono::milliseconds kEndGrace{500};

// Connects within 5 s, writes every byte with a 10 s time-out per send, ends
// the stream and waits for the printer (what it sends is read and dropped).
// Once it has acknowledged every byte, its reset is a success; once it has
// acknowledged the end of the stream too, so are its close and the end of
// kEndGrace. Before that, a reset is an error, and the wait lasts while the
// printer acknowledges more, until 10 s pass without it (then a success).
// Then closes.
core::Result<void> send_network(std::string_view address, std::uint16_t port,
                                std::span<const std::uint8_t> data);

// Succeeds when a connection is established within 3 s; sends nothing.
core::Result<void> check_network_printer(std::string_view address, std::uint16_t port);

struct Timeouts {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds send;  // each send, and the wait for acknowledgements
    std::chrono::milliseconds end_grace = kEndGrace;
};

// "{address}:{port}", the port in decimal.
std::string target_text(std::string_view address, std::uint16_t port);

// The operations above with time-outs of the caller's choosing (tests).
core::Result<void> send_network(std::string_view address, std::uint16_t port,
                                std::span<const std::uint8_t> data, Timeouts timeouts);
core::Result<void> check_network_printer(std::string_view address, std::uint16_t port,
                                         std::chrono::milliseconds connect_timeout);

}  // namespace printing::network
