// Windows Sockets for the tests' servers. Windows Sockets is started once
// per process, on first use, and stays up.

#include <winsock2.h>
// After winsock2.h:
#include <ws2tcpip.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/panic.h"
#include "platform/os_error.h"
#include "tests/support/test_socket.h"

namespace zp_test {
namespace {

// The static is initialised once, thread-safely, on the first call, and its result is kept. A
// failed WSAStartup therefore panics on this call and on every later one.
void start_winsock() {
    static const int error = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (error != 0) core::panic("test sockets: WSAStartup: " + platform::system_error_text(error));
}

int native_family(LoopbackFamily family) {
    return family == LoopbackFamily::Ipv4 ? AF_INET : AF_INET6;
}

// Same layout as on Linux, but it returns an int, the length type that Winsock's bind and connect
// take.
int loopback_address(LoopbackFamily family, std::uint16_t port, sockaddr_storage& storage) {
    std::memset(&storage, 0, sizeof storage);
    if (family == LoopbackFamily::Ipv4) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = ::htons(port);
        v4->sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        return sizeof(sockaddr_in);
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = ::htons(port);
    v6->sin6_addr = in6addr_loopback;
    return sizeof(sockaddr_in6);
}

// The reverse of the cast in own(); kNone (-1) turns back into INVALID_SOCKET.
SOCKET native(TestSocket::Native socket) {
    return static_cast<SOCKET>(socket);
}

// INVALID_SOCKET becomes the header's "none".
TestSocket own(SOCKET socket) {
    return socket == INVALID_SOCKET ? TestSocket() : TestSocket(static_cast<TestSocket::Native>(socket));
}

// Builds, e.g., "bind: " followed by the text for the calling thread's last Winsock error.
core::Error step_error(const char* step) {
    return core::make_error(std::string(step) + ": " + platform::system_error_text(::WSAGetLastError()));
}

// Winsock reports nothing-ready only as WSAEWOULDBLOCK; it has no separate EAGAIN.
bool retry_worthy(int error) {
    return error == WSAEINTR || error == WSAEWOULDBLOCK;
}

// recv and send return SOCKET_ERROR (-1) on failure. A 0 from recv is the end of stream and
// becomes Ended, as does any error other than a retry.
IoResult io_result(int count) {
    if (count > 0) return {Io::Done, static_cast<std::size_t>(count)};
    if (count == SOCKET_ERROR && retry_worthy(::WSAGetLastError())) return {Io::Again, 0};
    return {Io::Ended, 0};
}

// recv and send take an int length, so each call moves at most 2^30 bytes. For example, a 3 GiB
// buffer goes through 1073741824 bytes at a time.
int io_length(std::size_t size) {
    constexpr std::size_t kMaxIo = 1 << 30;
    return static_cast<int>(size < kMaxIo ? size : kMaxIo);
}

}  // namespace

void TestSocket::close() noexcept {
    if (native_ != kNone) ::closesocket(native(std::exchange(native_, kNone)));
}

core::Result<TestSocket> listen_on_loopback_address(LoopbackFamily family, const ListenOptions& options) {
    // Each helper that creates a socket starts Winsock first; the helpers that take an existing
    // socket do not.
    start_winsock();
    // No SO_REUSEADDR: on Windows it would let the socket share a port in use.
    TestSocket socket = own(::socket(native_family(family), SOCK_STREAM, IPPROTO_TCP));
    if (!socket.valid()) return step_error("socket");
    const SOCKET listening = native(socket.get());
    if (family == LoopbackFamily::Ipv6) {
        // Winsock's setsockopt takes a char pointer, and IPV6_V6ONLY takes a DWORD. The result is
        // not checked.
        const DWORD on = 1;
        ::setsockopt(listening, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&on), sizeof on);
    }
    if (options.receive_buffer && ::setsockopt(listening, SOL_SOCKET, SO_RCVBUF,
                                               reinterpret_cast<const char*>(&*options.receive_buffer),
                                               sizeof *options.receive_buffer) != 0) {
        return step_error("setsockopt");
    }
    sockaddr_storage storage{};
    const int length = loopback_address(family, options.port, storage);
    if (::bind(listening, reinterpret_cast<const sockaddr*>(&storage), length) != 0)
        return step_error("bind");
    // With no backlog given, SOMAXCONN lets the system pick its largest queue.
    if (::listen(listening, options.backlog.value_or(SOMAXCONN)) != 0) return step_error("listen");
    return socket;
}

core::Result<std::uint16_t> local_port(TestSocket::Native socket, LoopbackFamily family) {
    sockaddr_storage storage{};
    int length = sizeof storage;
    if (::getsockname(native(socket), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        return step_error("getsockname");
    }
    // Converts the port from network byte order to host order, as on Linux.
    return ::ntohs(family == LoopbackFamily::Ipv4
                       ? reinterpret_cast<const sockaddr_in*>(&storage)->sin_port
                       : reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
}

bool ipv6_loopback_available() {
    start_winsock();
    const TestSocket probe = own(::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP));
    if (!probe.valid()) return false;
    sockaddr_storage storage{};
    const int length = loopback_address(LoopbackFamily::Ipv6, 0, storage);
    // Port 0 lets the system choose a port; the probe closes when the function returns.
    return ::bind(native(probe.get()), reinterpret_cast<const sockaddr*>(&storage), length) == 0;
}

TestSocket accept_connection(TestSocket::Native listening) {
    // A failed accept gives an empty TestSocket, and the mode change below is skipped.
    TestSocket accepted = own(::accept(native(listening), nullptr, nullptr));
    if (accepted.valid()) {
        // An accepted socket inherits the listener's non-blocking mode on
        // some systems; the servers expect blocking sockets.
        u_long blocking = 0;
        ::ioctlsocket(native(accepted.get()), FIONBIO, &blocking);
    }
    return accepted;
}

ConnectAttempt start_loopback_connect(LoopbackFamily family, std::uint16_t port) {
    start_winsock();
    ConnectAttempt attempt;
    attempt.socket = own(::socket(native_family(family), SOCK_STREAM, IPPROTO_TCP));
    if (!attempt.socket.valid()) return attempt;
    const SOCKET socket = native(attempt.socket.get());
    u_long non_blocking = 1;
    // Winsock sockets start blocking, so FIONBIO turns non-blocking mode on before connect. If
    // that fails, the attempt comes back Failed, still holding the socket.
    if (::ioctlsocket(socket, FIONBIO, &non_blocking) != 0) return attempt;
    sockaddr_storage storage{};
    const int length = loopback_address(family, port, storage);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&storage), length) == 0) {
        attempt.state = Connect::Connected;
    } else {
        // Winsock reports a connect that is still under way as WSAEWOULDBLOCK, where Linux uses
        // EINPROGRESS.
        attempt.state = ::WSAGetLastError() == WSAEWOULDBLOCK ? Connect::Pending : Connect::Failed;
    }
    return attempt;
}

IoResult receive_some(TestSocket::Native socket, std::span<char> into) {
    return io_result(::recv(native(socket), into.data(), io_length(into.size()), 0));
}

IoResult send_some(TestSocket::Native socket, std::string_view data) {
    // Windows raises no signal on a send to a closed peer, so no flag is needed; the error comes
    // back as Ended.
    return io_result(::send(native(socket), data.data(), io_length(data.size()), 0));
}

void shutdown_sending(TestSocket::Native socket) {
    ::shutdown(native(socket), SD_SEND);
}

void close_with_reset(TestSocket& socket) {
    // l_onoff 1 with l_linger 0 makes closesocket abort the connection with a reset.
    const linger abort{1, 0};
    ::setsockopt(native(socket.get()), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                 sizeof abort);
    socket.close();
}

int wait_for_sockets(std::span<WatchedSocket> watched, int timeout_ms) {
    std::vector<WSAPOLLFD> polled;
    polled.reserve(watched.size());
    for (const WatchedSocket& entry : watched) {
        const short events =
            static_cast<short>((entry.readable ? POLLRDNORM : 0) | (entry.writable ? POLLWRNORM : 0));
        // Asks for normal data to read and room to write normal data; revents is filled in by
        // WSAPoll.
        polled.push_back({native(entry.socket), events, 0});
    }
    int ready;
    do {
        ready = ::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeout_ms);
    } while (ready == SOCKET_ERROR && ::WSAGetLastError() == WSAEINTR);
    for (std::size_t i = 0; i < watched.size(); ++i) watched[i].ready = ready > 0 && polled[i].revents != 0;
    // On failure, the loop above has already cleared every ready flag, since ready is not
    // positive.
    return ready == SOCKET_ERROR ? -1 : ready;
}

// A connected pair over loopback: Windows has no eventfd, and a socket is what
// the waits watch anyway.
StopSignal::StopSignal() {
    ListenOptions options;
    // A backlog of 1 is enough: only raiser_ ever connects.
    options.backlog = 1;
    // A temporary IPv4 listener on a free port. It closes when the constructor returns, after the
    // pair is made.
    auto listening = listen_on_loopback_address(LoopbackFamily::Ipv4, options);
    if (!listening) core::panic("test stop signal: " + listening.error());
    auto port = local_port(listening->get(), LoopbackFamily::Ipv4);
    if (!port) core::panic("test stop signal: " + port.error());
    // raiser_ stays blocking. Its connect to loopback completes once the listener queues it,
    // before the accept below runs.
    raiser_ = own(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_storage storage{};
    const int length = loopback_address(LoopbackFamily::Ipv4, *port, storage);
    if (!raiser_.valid() ||
        ::connect(native(raiser_.get()), reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        core::panic("test stop signal: connect: " + platform::system_error_text(::WSAGetLastError()));
    }
    // The accepted end is the one the waits watch; accept_connection sets it back to blocking.
    watched_ = accept_connection(listening->get());
    if (!watched_.valid()) {
        core::panic("test stop signal: accept: " + platform::system_error_text(::WSAGetLastError()));
    }
}

void StopSignal::raise() {
    // The byte sent on raiser_ arrives at watched_ and is never read, so watched_ stays readable.
    const char one = 1;
    if (::send(native(raiser_.get()), &one, 1, 0) != 1) core::panic("test stop signal: cannot raise it");
}

}  // namespace zp_test
