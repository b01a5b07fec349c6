#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/panic.h"
#include "platform/os_error.h"
#include "tests/support/test_socket.h"

namespace zp_test {
namespace {

int native_family(LoopbackFamily family) {
    return family == LoopbackFamily::Ipv4 ? AF_INET : AF_INET6;
}

// Zeroes storage, then writes the loopback address of family at port in network byte order.
// Returns the length of the structure actually used, which bind and connect need. The zeroing
// leaves sin6_flowinfo and sin6_scope_id at 0.
socklen_t loopback_address(LoopbackFamily family, std::uint16_t port, sockaddr_storage& storage) {
    std::memset(&storage, 0, sizeof storage);
    if (family == LoopbackFamily::Ipv4) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return sizeof(sockaddr_in);
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    v6->sin6_addr = in6addr_loopback;
    return sizeof(sockaddr_in6);
}

int fd(TestSocket::Native socket) {
    return static_cast<int>(socket);
}

core::Error step_error(const char* step) {
    return core::make_error(std::string(step) + ": " + platform::last_system_error_text());
}

// EAGAIN and EWOULDBLOCK are the same value on Linux; both are listed so the test does not depend
// on that.
bool retry_worthy(int error) {
    return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

void TestSocket::close() noexcept {
    if (native_ != kNone) ::close(fd(std::exchange(native_, kNone)));
}

core::Result<TestSocket> listen_on_loopback_address(LoopbackFamily family, const ListenOptions& options) {
    // SOCK_CLOEXEC closes the listener in any program started with exec.
    TestSocket socket(::socket(native_family(family), SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return step_error("socket");
    const int on = 1;
    ::setsockopt(fd(socket.get()), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Keeps a ::1 listener IPv6-only, so no IPv4-mapped peer reaches it.
    if (family == LoopbackFamily::Ipv6)
        ::setsockopt(fd(socket.get()), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (options.receive_buffer &&
        ::setsockopt(fd(socket.get()), SOL_SOCKET, SO_RCVBUF, &*options.receive_buffer,
                     sizeof *options.receive_buffer) != 0) {
        return step_error("setsockopt");
    }
    sockaddr_storage storage{};
    const socklen_t length = loopback_address(family, options.port, storage);
    if (::bind(fd(socket.get()), reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        return step_error("bind");
    }
    // With no backlog given, SOMAXCONN is passed; the kernel may cap either value.
    if (::listen(fd(socket.get()), options.backlog.value_or(SOMAXCONN)) != 0) return step_error("listen");
    return socket;
}

core::Result<std::uint16_t> local_port(TestSocket::Native socket, LoopbackFamily family) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(fd(socket), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        return step_error("getsockname");
    }
    // ntohs turns the network-order port back into host order, e.g. bytes 0x1F 0x90 into 8080.
    return ntohs(family == LoopbackFamily::Ipv4 ? reinterpret_cast<const sockaddr_in*>(&storage)->sin_port
                                                : reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
}

// Binding ::1 on port 0 fails where IPv6 is disabled. The probe closes when it goes out of scope,
// so nothing stays bound.
bool ipv6_loopback_available() {
    const TestSocket probe(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe.get() < 0) return false;
    sockaddr_storage storage{};
    const socklen_t length = loopback_address(LoopbackFamily::Ipv6, 0, storage);
    return ::bind(fd(probe.get()), reinterpret_cast<const sockaddr*>(&storage), length) == 0;
}

TestSocket accept_connection(TestSocket::Native listening) {
    // accept4 sets close-on-exec on the new socket in the same call. Any failure gives an empty
    // TestSocket.
    const int accepted = ::accept4(fd(listening), nullptr, nullptr, SOCK_CLOEXEC);
    return accepted < 0 ? TestSocket() : TestSocket(accepted);
}

ConnectAttempt start_loopback_connect(LoopbackFamily family, std::uint16_t port) {
    ConnectAttempt attempt;
    attempt.socket =
        TestSocket(::socket(native_family(family), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!attempt.socket.valid()) return attempt;
    sockaddr_storage storage{};
    const socklen_t length = loopback_address(family, port, storage);
    if (::connect(fd(attempt.socket.get()), reinterpret_cast<const sockaddr*>(&storage), length) == 0) {
        attempt.state = Connect::Connected;
    } else {
        // EINPROGRESS means the connect is still under way, and the caller waits for the socket to
        // become writable. Any other errno, e.g. ECONNREFUSED, gives Failed.
        attempt.state = errno == EINPROGRESS ? Connect::Pending : Connect::Failed;
    }
    return attempt;
}

IoResult receive_some(TestSocket::Native socket, std::span<char> into) {
    const ssize_t count = ::recv(fd(socket), into.data(), into.size(), 0);
    if (count > 0) return {Io::Done, static_cast<std::size_t>(count)};
    if (count < 0 && retry_worthy(errno)) return {Io::Again, 0};
    // recv returning 0 is the peer's end of stream; it lands here along with every error that is
    // not worth a retry.
    return {Io::Ended, 0};
}

IoResult send_some(TestSocket::Native socket, std::string_view data) {
    // MSG_NOSIGNAL turns the SIGPIPE of a send to a closed peer into an EPIPE error, which comes
    // back as Ended.
    const ssize_t count = ::send(fd(socket), data.data(), data.size(), MSG_NOSIGNAL);
    if (count > 0) return {Io::Done, static_cast<std::size_t>(count)};
    if (count < 0 && retry_worthy(errno)) return {Io::Again, 0};
    return {Io::Ended, 0};
}

void shutdown_sending(TestSocket::Native socket) {
    ::shutdown(fd(socket), SHUT_WR);
}

void close_with_reset(TestSocket& socket) {
    // Linger on with a time of 0 makes close discard unsent data and send a reset.
    const linger abort{.l_onoff = 1, .l_linger = 0};
    ::setsockopt(fd(socket.get()), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    socket.close();
}

int wait_for_sockets(std::span<WatchedSocket> watched, int timeout_ms) {
    std::vector<pollfd> polled;
    polled.reserve(watched.size());
    for (const WatchedSocket& entry : watched) {
        const short events =
            static_cast<short>((entry.readable ? POLLIN : 0) | (entry.writable ? POLLOUT : 0));
        polled.push_back({.fd = fd(entry.socket), .events = events, .revents = 0});
    }
    int ready;
    do {
        // A signal restarts poll with the full timeout_ms again, so the total wait can run longer
        // than timeout_ms.
        ready = ::poll(polled.data(), polled.size(), timeout_ms);
    } while (ready < 0 && errno == EINTR);
    // On a time-out (0) or a failure (-1), every ready flag is cleared. Otherwise each flag
    // follows revents, which can also carry POLLERR or POLLHUP even though those were not asked
    // for.
    for (std::size_t i = 0; i < watched.size(); ++i) watched[i].ready = ready > 0 && polled[i].revents != 0;
    return ready;
}

StopSignal::StopSignal() : watched_(::eventfd(0, EFD_CLOEXEC)) {
    if (watched_.get() < 0) core::panic("test stop signal: eventfd: " + platform::last_system_error_text());
}

void StopSignal::raise() {
    const std::uint64_t one = 1;
    // An eventfd write of 1 cannot fail short of a broken descriptor.
    if (::write(fd(watched_.get()), &one, sizeof one) < 0) core::panic("test stop signal: cannot raise it");
}

}  // namespace zp_test
