#pragma once
// What the network transport's tests share: the listeners' target text, a
// recognisable byte pattern, short time-outs, a port nobody listens on and
// the system's codes for a refused and a reset connection.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "printing/network/network.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/test_socket.h"

namespace network_test {

using namespace std::chrono_literals;
using zp_test::LoopbackListener;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

inline constexpr auto kWait = 5s;  // upper bound for what a listener should see
// What a call that must not sit out the 10 s send time-out stays below, even
// on a busy machine.
inline constexpr auto kWellBeforeSendTimeout = printing::network::kSendTimeout / 2;
inline constexpr printing::network::Timeouts kShort{.connect = 300ms, .send = 200ms};

#if defined(_WIN32)
inline constexpr int kConnectionRefused = 10061;  // WSAECONNREFUSED
inline constexpr int kConnectionReset = 10054;    // WSAECONNRESET
#else
inline constexpr int kConnectionRefused = ECONNREFUSED;
inline constexpr int kConnectionReset = ECONNRESET;
#endif

inline std::string target_of(const LoopbackListener& listener) {
    return listener.address() + ":" + std::to_string(listener.port());
}

inline Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
    return bytes;
}

// A loopback port on which nothing listens: bound once, then released.
inline std::uint16_t unused_port() {
    auto probe = zp_test::listen_on_loopback_address(zp_test::LoopbackFamily::Ipv4, {});
    EXPECT_TRUE(probe.ok()) << (probe.ok() ? "" : probe.error());
    if (!probe.ok()) return 0;
    const auto port = zp_test::local_port(probe->get(), zp_test::LoopbackFamily::Ipv4);
    EXPECT_TRUE(port.ok());
    return port.ok() ? *port : 0;
}

template <typename F>
std::chrono::milliseconds time_of(F&& call) {
    const auto start = Clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

}  // namespace network_test
