// TcpStream over Windows Sockets. The socket stays non-blocking after the
// connect, and every send that would block waits for room with select, for
// at most the send time-out set on the socket: not every Windows Sockets
// implementation bounds a blocking send by SO_SNDTIMEO.
// The stream keeps the SOCKET in the header's std::intptr_t, which holds
// every handle value; INVALID_SOCKET becomes -1, the header's "none".

#include <winsock2.h>
// After winsock2.h:
#include <ws2tcpip.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>

#include "core/panic.h"
#include "platform/os_error.h"
#include "platform/tcp.h"
#include "platform/tcp_acknowledgement_windows.h"
#include "platform/tcp_stream_end.h"

namespace platform {
namespace {

constexpr std::size_t kMaxSendLength = std::numeric_limits<std::int32_t>::max();

// Windows Sockets is started once per process, on first use, and stays up.
int winsock_startup_error() {
    static const int error = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return error;
}

core::Error socket_error(int code) {
    return core::make_error(system_error_text(code));
}

core::Error last_error() {
    return socket_error(::WSAGetLastError());
}

SOCKET native(std::intptr_t socket) {
    return static_cast<SOCKET>(socket);
}

struct NativeAddress {
    sockaddr_storage storage{};
    int length = 0;
};

NativeAddress to_native(const SocketAddress& address) {
    NativeAddress result;
    if (address.family == SocketAddress::Family::Ipv4) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = ::htons(address.port);
        std::memcpy(&v4.sin_addr, address.bytes.data(), sizeof v4.sin_addr);
        std::memcpy(&result.storage, &v4, sizeof v4);
        result.length = sizeof v4;
    } else {
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = ::htons(address.port);
        std::memcpy(&v6.sin6_addr, address.bytes.data(), sizeof v6.sin6_addr);
        v6.sin6_scope_id = address.scope_id;
        std::memcpy(&result.storage, &v6, sizeof v6);
        result.length = sizeof v6;
    }
    return result;
}

core::Result<void> set_non_blocking(SOCKET socket) {
    u_long non_blocking = 1;
    if (::ioctlsocket(socket, FIONBIO, &non_blocking) != 0) return last_error();
    return core::success();
}

timeval to_timeval(std::chrono::milliseconds duration) {
    const auto capped = std::min<std::int64_t>(duration.count(), std::int64_t{1} << 30);
    return timeval{static_cast<long>(capped / 1000), static_cast<long>((capped % 1000) * 1000)};
}

int pending_error(SOCKET socket) {
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
        return ::WSAGetLastError();
    }
    return error;
}

// Waits for a non-blocking connect to finish. select rather than WSAPoll:
// WSAPoll of older systems never reports a refused connect. A failed attempt
// shows in the exception set.
core::Result<void> wait_for_connect(SOCKET socket, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return core::make_error(kConnectTimedOutText);
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket, &writable);
        FD_SET(socket, &failed);
        timeval wait = to_timeval(left);
        const int ready = ::select(0, nullptr, &writable, &failed, &wait);
        if (ready == SOCKET_ERROR) {
            if (::WSAGetLastError() == WSAEINTR) continue;
            return last_error();
        }
        if (ready == 0) continue;  // the loop's deadline check tells the time-out
        if (const int error = pending_error(socket); error != 0) return socket_error(error);
        if (FD_ISSET(socket, &failed)) return socket_error(WSAENOTCONN);
        return core::success();
    }
}

// The send time-out set on the socket; none when it has none.
std::optional<std::chrono::milliseconds> send_timeout(SOCKET socket) {
    DWORD value = 0;
    int length = sizeof value;
    if (::getsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&value), &length) != 0 ||
        value == 0) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(value);
}

// Waits until a send can take bytes again, at most `timeout`; a send that
// would still block then fails as a timed-out send does.
core::Result<void> wait_until_writable(SOCKET socket, std::optional<std::chrono::milliseconds> timeout) {
    using Clock = std::chrono::steady_clock;
    const std::optional<Clock::time_point> deadline =
        timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
    for (;;) {
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(socket, &writable);
        std::optional<timeval> wait;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) return socket_error(WSAETIMEDOUT);
            wait = to_timeval(left);
        }
        const int ready = ::select(0, nullptr, &writable, nullptr, wait ? &*wait : nullptr);
        if (ready == SOCKET_ERROR) {
            if (::WSAGetLastError() == WSAEINTR) continue;
            return last_error();
        }
        if (ready > 0) return core::success();
    }
}

PeerNews failed(int code) {
    return {PeerNews::Event::Failed, system_error_text(code)};
}

// The end of one connection through Windows Sockets; the socket is
// non-blocking.
class WindowsStreamEnd final : public StreamEndSocket {
public:
    explicit WindowsStreamEnd(SOCKET socket) : socket_(socket), probe_(socket) {}

    Clock::time_point now() const override { return Clock::now(); }

    PeerNews end_stream() override {
        if (::shutdown(socket_, SD_SEND) == 0) return {};
        // A reset that came in before the end is the error to tell.
        const int call_error = ::WSAGetLastError();
        const int error = pending_error(socket_);
        return failed(error != 0 ? error : call_error);
    }

    Acknowledgement acknowledgement() override { return probe_.look(); }

    PeerNews wait_for_peer(std::chrono::milliseconds timeout, bool peer_closed) override {
        if (peer_closed) {
            // Readable for good now: wait without the socket, then look for a failure.
            ::Sleep(static_cast<DWORD>(timeout.count()));
            const int error = pending_error(socket_);
            return error != 0 ? failed(error) : PeerNews{};
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket_, &readable);
        timeval wait = to_timeval(timeout);
        const int ready = ::select(0, &readable, nullptr, nullptr, &wait);
        if (ready == SOCKET_ERROR) {
            const int error = ::WSAGetLastError();
            return error == WSAEINTR ? PeerNews{} : failed(error);
        }
        if (ready == 0) return {};
        const int count = receive();
        if (count == 0) return {PeerNews::Event::Closed, {}};
        if (count == SOCKET_ERROR) {
            const int error = ::WSAGetLastError();
            if (error != WSAEINTR && error != WSAEWOULDBLOCK) return failed(error);
        }
        return {};
    }

    void drop_unread() override {
        // Bounded: a peer that keeps talking cannot hold the close.
        for (int read = 0; read < kMostDropReads && receive() > 0; ++read) {
        }
    }

private:
    static constexpr int kMostDropReads = 64;

    int receive() { return ::recv(socket_, dropped_.data(), static_cast<int>(dropped_.size()), 0); }

    SOCKET socket_;
    TcpAcknowledgementProbe probe_;
    std::array<char, 4096> dropped_{};
};

}  // namespace

core::Result<TcpStream> TcpStream::connect(const SocketAddress& address, std::chrono::milliseconds timeout) {
    if (const int error = winsock_startup_error(); error != 0) return socket_error(error);
    const NativeAddress target = to_native(address);
    const SOCKET socket = ::WSASocketW(target.storage.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                       WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) return last_error();
    TcpStream stream(static_cast<std::intptr_t>(socket));  // closes the socket on every return below

    ZP_TRY_VOID(set_non_blocking(socket));
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&target.storage), target.length) != 0) {
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return last_error();
        ZP_TRY_VOID(wait_for_connect(socket, timeout));
    }
    return stream;
}

void TcpStream::close() {
    // No linger change, so the system still delivers what it has accepted.
    if (socket_ >= 0) ::closesocket(native(socket_));
    socket_ = -1;
}

core::Result<void> TcpStream::set_send_timeout(std::chrono::milliseconds timeout) {
    // A zero value would mean no time-out at all.
    if (timeout.count() <= 0) core::panic("send time-out must be positive");
    // Windows takes the time-out as a DWORD of milliseconds.
    const DWORD value = static_cast<DWORD>(std::min<std::int64_t>(timeout.count(), 0x7FFFFFFF));
    if (::setsockopt(native(socket_), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&value),
                     sizeof value) != 0) {
        return last_error();
    }
    return core::success();
}

core::Result<void> TcpStream::write_all(std::span<const std::uint8_t> data) {
    const SOCKET socket = native(socket_);
    const std::optional<std::chrono::milliseconds> timeout = send_timeout(socket);
    while (!data.empty()) {
        const int offered = static_cast<int>(std::min(data.size(), kMaxSendLength));
        const int sent = ::send(socket, reinterpret_cast<const char*>(data.data()), offered, 0);
        if (sent == SOCKET_ERROR) {
            const int error = ::WSAGetLastError();
            if (error == WSAEINTR) continue;
            if (error != WSAEWOULDBLOCK) return socket_error(error);
            ZP_TRY_VOID(wait_until_writable(socket, timeout));
            continue;
        }
        if (sent == 0) return core::make_error(kWriteZeroText);
        data = data.subspan(static_cast<std::size_t>(sent));
    }
    return core::success();
}

core::Result<void> TcpStream::finish(StreamEndTimes times) {
    WindowsStreamEnd end(native(socket_));
    return wait_for_stream_end(end, times);
}

}  // namespace platform
