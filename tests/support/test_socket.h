#pragma once
// The socket calls of the tests' loopback servers and listeners, over POSIX
// sockets on Linux (test_socket_linux.cpp) and Windows Sockets on Windows
// (test_socket_windows.cpp), so that the servers themselves are written once.
// Loopback addresses only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/result.h"

namespace zp_test {

enum class LoopbackFamily { Ipv4, Ipv6 };

// A socket closed when it goes: a descriptor on Linux, a SOCKET on Windows,
// both held in a std::intptr_t (which holds every handle value); -1 for none.
class TestSocket {
public:
    using Native = std::intptr_t;
    static constexpr Native kNone = -1;

    TestSocket() = default;
    explicit TestSocket(Native native) : native_(native) {}
    TestSocket(TestSocket&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
    TestSocket& operator=(TestSocket&& other) noexcept {
        if (this != &other) {
            close();
            native_ = std::exchange(other.native_, kNone);
        }
        return *this;
    }
    TestSocket(const TestSocket&) = delete;
    TestSocket& operator=(const TestSocket&) = delete;
    ~TestSocket() { close(); }

    Native get() const { return native_; }
    bool valid() const { return native_ != kNone; }
    // Hands the socket over; the caller closes it.
    Native release() { return std::exchange(native_, kNone); }
    void close() noexcept;

private:
    Native native_ = kNone;
};

struct ListenOptions {
    static ListenOptions on_port(std::uint16_t port) { return {port, std::nullopt, std::nullopt}; }

    std::uint16_t port = 0;  // 0: a free one
    // The listen backlog; nothing: the system's largest.
    std::optional<int> backlog;
    // Set before listening, so that accepted sockets start with it.
    std::optional<int> receive_buffer;
};

// A socket listening on 127.0.0.1 or ::1 (IPv6 only, no mapped IPv4).
// Errors: the failing step, then the system error text.
core::Result<TestSocket> listen_on_loopback_address(LoopbackFamily family, const ListenOptions& options);

// The port a socket is bound to.
core::Result<std::uint16_t> local_port(TestSocket::Native socket, LoopbackFamily family);

// Whether this machine can bind the IPv6 loopback address.
bool ipv6_loopback_available();

// A new connection of a listening socket; none when the peer gave up already
// or the accept failed.
TestSocket accept_connection(TestSocket::Native listening);

enum class Connect { Connected, Pending, Failed };
struct ConnectAttempt {
    TestSocket socket;  // non-blocking
    Connect state = Connect::Failed;
};
// Starts a non-blocking connection to the loopback address of family at port.
ConnectAttempt start_loopback_connect(LoopbackFamily family, std::uint16_t port);

enum class Io {
    Done,   // count bytes went through (never 0)
    Again,  // interrupted or nothing ready: try again
    Ended,  // end of stream, a reset or another failure
};
struct IoResult {
    Io status = Io::Ended;
    std::size_t count = 0;
};
IoResult receive_some(TestSocket::Native socket, std::span<char> into);
// A peer that has gone away gives Ended, never a signal.
IoResult send_some(TestSocket::Native socket, std::string_view data);
// Ends our side of the stream after the bytes sent.
void shutdown_sending(TestSocket::Native socket);
// Closes the socket with a reset (a linger time of zero) instead of the end of
// the stream, as a peer that aborts the connection does.
void close_with_reset(TestSocket& socket);

struct WatchedSocket {
    TestSocket::Native socket = TestSocket::kNone;
    bool readable = false;  // wait for bytes, a new connection or the end of stream
    bool writable = false;  // wait for room to send, or a finished connect
    bool ready = false;     // set by wait_for_sockets: something happened (errors too)

    static WatchedSocket to_read(TestSocket::Native socket) { return {socket, true, false, false}; }
    static WatchedSocket to_write(TestSocket::Native socket) { return {socket, false, true, false}; }
};
// Waits until one of the sockets is ready, at most timeout_ms (-1: no limit);
// interrupted waits go on. The number of ready sockets, 0 after the time-out,
// -1 when the wait failed.
int wait_for_sockets(std::span<WatchedSocket> watched, int timeout_ms);

// Stops the threads of a server: once raised, watch() stays readable for good.
// A set-up failure is a panic (the test fails).
class StopSignal {
public:
    StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    ~StopSignal() = default;

    TestSocket::Native watch() const { return watched_.get(); }
    void raise();

private:
    TestSocket watched_;  // an eventfd on Linux, one end of a connected pair on Windows
    TestSocket raiser_;   // the other end of the pair; none on Linux
};

}  // namespace zp_test
