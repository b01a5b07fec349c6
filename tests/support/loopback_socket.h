#pragma once
// A listening TCP socket on 127.0.0.1 at a free port, for the small servers
// of single tests. The caller closes it.

#include <cstdint>
#include <optional>

namespace zp_test {

struct LoopbackSocket {
    int fd = -1;  // a descriptor on Linux, a SOCKET's value on Windows
    std::uint16_t port = 0;
};

// receive_buffer, when given, is set before listening, so that accepted
// sockets start with it. A failure is a panic (the test fails).
LoopbackSocket listen_on_loopback(std::optional<int> receive_buffer = std::nullopt);

}  // namespace zp_test
