#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "core/panic.h"
#include "platform/os_error.h"
#include "platform/tcp.h"
#include "platform/tcp_stream_end.h"

namespace platform {
namespace {

// The most bytes one send is offered.
constexpr std::size_t kMaxSendLength = std::numeric_limits<std::int32_t>::max();

struct NativeAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

NativeAddress to_native(const SocketAddress& address) {
    NativeAddress native;
    if (address.family == SocketAddress::Family::Ipv4) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(address.port);
        std::memcpy(&v4.sin_addr, address.bytes.data(), sizeof v4.sin_addr);
        std::memcpy(&native.storage, &v4, sizeof v4);
        native.length = sizeof v4;
    } else {
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(address.port);
        std::memcpy(&v6.sin6_addr, address.bytes.data(), sizeof v6.sin6_addr);
        v6.sin6_scope_id = address.scope_id;
        std::memcpy(&native.storage, &v6, sizeof v6);
        native.length = sizeof v6;
    }
    return native;
}

core::Error last_error() {
    return core::make_error(last_system_error_text());
}

core::Result<void> set_blocking(int socket, bool blocking) {
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0) return last_error();
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (wanted != flags && ::fcntl(socket, F_SETFL, wanted) < 0) return last_error();
    return core::success();
}

// Waits for a non-blocking connect to finish; poll is repeated after a signal
// with what is left of the time-out.
core::Result<void> wait_for_connect(int socket, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return core::make_error(kConnectTimedOutText);
        pollfd watched{.fd = socket, .events = POLLOUT, .revents = 0};
        const int ready =
            ::poll(&watched, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (ready == 0) return core::make_error(kConnectTimedOutText);

        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return last_error();
        if (error != 0) return core::make_error(system_error_text(error));
        // Hung up without an error of its own: not connected all the same.
        if ((watched.revents & (POLLHUP | POLLERR)) != 0) {
            return core::make_error(system_error_text(ENOTCONN));
        }
        return core::success();
    }
}

// The stream keeps the socket in a form wide enough for every platform.
int descriptor(std::intptr_t socket) {
    return static_cast<int>(socket);
}

// The socket's pending error, or else the error of the call that just failed.
core::Error pending_or_last_error(int socket) {
    const int call_error = errno;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
        return core::make_error(system_error_text(error));
    }
    return core::make_error(system_error_text(call_error));
}

// The end of one connection through the socket calls of Linux.
class LinuxStreamEnd final : public StreamEndSocket {
public:
    explicit LinuxStreamEnd(int socket) : socket_(socket) {}

    Clock::time_point now() const override { return Clock::now(); }

    PeerNews end_stream() override {
        // A reset that came in before the end is the error to tell, not ENOTCONN.
        if (::shutdown(socket_, SHUT_WR) != 0) return failed(pending_or_last_error(socket_));
        end_sent_ = true;
        return {};
    }

    // SIOCOUTQ counts what is queued or sent and not yet acknowledged, the end
    // of the stream (one sequence number) included once it is sent. It still
    // answers after a reset, with what had been acknowledged before it.
    Acknowledgement acknowledgement() override {
        int count = 0;
        if (::ioctl(socket_, SIOCOUTQ, &count) != 0 || count < 0) return {};
        const auto outstanding = static_cast<std::uint64_t>(count);
        Acknowledged level = Acknowledged::Partly;
        if (outstanding == 0) {
            level = end_sent_ ? Acknowledged::Everything : Acknowledged::EveryByte;
        } else if (end_sent_ && outstanding == 1) {
            level = Acknowledged::EveryByte;
        }
        return {level, outstanding};
    }

    PeerNews wait_for_peer(std::chrono::milliseconds timeout, bool peer_closed) override {
        if (peer_closed) {
            // Readable for good now: wait without the socket, then look for a failure.
            ::poll(nullptr, 0, static_cast<int>(timeout.count()));
            return pending_failure();
        }
        pollfd watched{.fd = socket_, .events = POLLIN, .revents = 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(timeout.count()));
        if (ready < 0) return errno == EINTR ? PeerNews{} : failed(last_error());
        if (ready == 0) return {};
        return receive();
    }

    void drop_unread() override {
        // Bounded: a peer that keeps talking cannot hold the close.
        for (int read = 0; read < kMostDropReads; ++read) {
            if (::recv(socket_, dropped_.data(), dropped_.size(), MSG_DONTWAIT) <= 0) return;
        }
    }

private:
    static constexpr int kMostDropReads = 64;

    static PeerNews failed(core::Error error) { return {PeerNews::Event::Failed, std::move(error.text)}; }

    PeerNews receive() {
        const ssize_t count = ::recv(socket_, dropped_.data(), dropped_.size(), MSG_DONTWAIT);
        if (count == 0) return {PeerNews::Event::Closed, {}};
        if (count < 0 && errno != EINTR && errno != EAGAIN) return failed(last_error());
        return {};
    }

    PeerNews pending_failure() const {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return failed(last_error());
        if (error != 0) return {PeerNews::Event::Failed, system_error_text(error)};
        return {};
    }

    int socket_;
    bool end_sent_ = false;
    std::array<std::uint8_t, 4096> dropped_{};
};

}  // namespace

core::Result<TcpStream> TcpStream::connect(const SocketAddress& address, std::chrono::milliseconds timeout) {
    const NativeAddress native = to_native(address);
    const int socket = ::socket(native.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0) return last_error();
    TcpStream stream(socket);  // closes the socket on every return below

    if (::connect(socket, reinterpret_cast<const sockaddr*>(&native.storage), native.length) < 0) {
        // EINTR: the attempt goes on in the background, as with EINPROGRESS.
        if (errno != EINPROGRESS && errno != EINTR) return last_error();
        ZP_TRY_VOID(wait_for_connect(socket, timeout));
    }
    ZP_TRY_VOID(set_blocking(socket, true));
    return stream;
}

void TcpStream::close() {
    // No linger change, so the system still delivers what it has accepted.
    // EINTR is not retried on Linux: the descriptor is released either way.
    if (socket_ >= 0) ::close(descriptor(socket_));
    socket_ = -1;
}

core::Result<void> TcpStream::set_send_timeout(std::chrono::milliseconds timeout) {
    // A zero value would mean no time-out at all.
    if (timeout.count() <= 0) core::panic("send time-out must be positive");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(timeout - seconds);
    const timeval value{.tv_sec = static_cast<time_t>(seconds.count()),
                        .tv_usec = static_cast<suseconds_t>(microseconds.count())};
    if (::setsockopt(descriptor(socket_), SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) < 0)
        return last_error();
    return core::success();
}

core::Result<void> TcpStream::write_all(std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const std::size_t offered = std::min(data.size(), kMaxSendLength);
        // MSG_NOSIGNAL: a peer that has closed gives EPIPE instead of SIGPIPE.
        const ssize_t sent = ::send(descriptor(socket_), data.data(), offered, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return last_error();  // a send time-out arrives here as EAGAIN
        }
        if (sent == 0) return core::make_error(kWriteZeroText);
        data = data.subspan(static_cast<std::size_t>(sent));
    }
    return core::success();
}

core::Result<void> TcpStream::finish(StreamEndTimes times) {
    LinuxStreamEnd end(descriptor(socket_));
    return wait_for_stream_end(end, times);
}

}  // namespace platform
