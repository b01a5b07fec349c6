#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/panic.h"
#include "platform/os_error.h"

namespace zp_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStallReceiveBuffer = 4096;
constexpr std::size_t kReadChunk = 256 * 1024;
// A connect attempt to a listener with room in its backlog completes at once
// on loopback; one that waits this long has met a full backlog.
constexpr int kFillerWaitMs = 250;
constexpr int kMaxFillers = 16;

[[noreturn]] void fail(const char* what) {
    core::panic(std::string("loopback listener: ") + what + ": " + platform::last_system_error_text());
}

socklen_t make_loopback(LoopbackListener::Family family, std::uint16_t port, sockaddr_storage& storage) {
    std::memset(&storage, 0, sizeof storage);
    if (family == LoopbackListener::Family::Ipv4) {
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

int family_of(LoopbackListener::Family family) {
    return family == LoopbackListener::Family::Ipv4 ? AF_INET : AF_INET6;
}

}  // namespace

LoopbackListener::Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

LoopbackListener::LoopbackListener(Mode mode, Family family)
    : mode_(mode),
      listen_socket_(::socket(family_of(family), SOCK_STREAM | SOCK_CLOEXEC, 0)),
      wake_(mode == Mode::never_accept ? -1 : ::eventfd(0, EFD_CLOEXEC)),
      ipv6_(family == Family::Ipv6) {
    const int listening = listen_socket_.get();
    if (listening < 0) fail("socket");
    if (mode != Mode::never_accept && wake_.get() < 0) fail("eventfd");
    const int on = 1;
    ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (mode == Mode::stall) {
        // Accepted sockets inherit it, which keeps the advertised window small.
        ::setsockopt(listening, SOL_SOCKET, SO_RCVBUF, &kStallReceiveBuffer, sizeof kStallReceiveBuffer);
    }
    sockaddr_storage storage{};
    socklen_t length = make_loopback(family, 0, storage);
    if (::bind(listening, reinterpret_cast<sockaddr*>(&storage), length) < 0) fail("bind");
    // Backlog 0 leaves room for one pending connection, which fill_backlog takes.
    if (::listen(listening, mode == Mode::never_accept ? 0 : SOMAXCONN) < 0) fail("listen");
    length = sizeof storage;
    if (::getsockname(listening, reinterpret_cast<sockaddr*>(&storage), &length) < 0) fail("getsockname");
    port_ = ntohs(ipv6_ ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);

    if (mode == Mode::never_accept) {
        fill_backlog(family);
        return;
    }
    server_ = std::thread([this] { serve(); });
}

LoopbackListener::~LoopbackListener() {
    if (server_.joinable()) {
        const std::uint64_t one = 1;
        if (::write(wake_.get(), &one, sizeof one) < 0) {
            // An eventfd write of 1 cannot fail short of a broken descriptor.
            core::panic("loopback listener: cannot stop its thread");
        }
        server_.join();
    }
}

std::string LoopbackListener::address() const {
    return ipv6_ ? "[::1]" : "127.0.0.1";
}

void LoopbackListener::fill_backlog(Family family) {
    sockaddr_storage target{};
    const socklen_t length = make_loopback(family, port_, target);
    for (int i = 0; i < kMaxFillers; ++i) {
        const int filler = ::socket(family_of(family), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (filler < 0) fail("filler socket");
        fillers_.emplace_back(filler);
        if (::connect(filler, reinterpret_cast<sockaddr*>(&target), length) == 0) continue;
        if (errno != EINPROGRESS) fail("filler connect");
        pollfd watched{.fd = filler, .events = POLLOUT, .revents = 0};
        int ready;
        do {
            ready = ::poll(&watched, 1, kFillerWaitMs);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) fail("filler poll");
        if (ready == 0) return;  // no answer: the backlog is full
    }
    core::panic("loopback listener: the backlog never filled");
}

bool LoopbackListener::ipv6_available() {
    const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_storage storage{};
    const socklen_t length = make_loopback(Family::Ipv6, 0, storage);
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&storage), length) == 0;
    ::close(probe);
    return bound;
}

void LoopbackListener::serve() {
    std::vector<Open> open;
    std::vector<std::uint8_t> buffer(mode_ == Mode::stall ? 0 : kReadChunk);
    std::vector<pollfd> watched;
    for (;;) {
        watched.clear();
        watched.push_back({.fd = wake_.get(), .events = POLLIN, .revents = 0});
        watched.push_back({.fd = listen_socket_.get(), .events = POLLIN, .revents = 0});
        if (mode_ != Mode::stall) {
            for (const Open& connection : open) {
                watched.push_back({.fd = connection.socket, .events = POLLIN, .revents = 0});
            }
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[0].revents != 0) break;
        // Connections first: a new one is appended and polled from the next round.
        std::vector<Open> still_open;
        for (std::size_t i = 2; i < watched.size(); ++i) {
            const Open& connection = open[i - 2];
            if (watched[i].revents == 0 || read_from(connection, buffer)) {
                still_open.push_back(connection);
            } else {
                ::close(connection.socket);
            }
        }
        if (mode_ != Mode::stall) open = std::move(still_open);
        if (watched[1].revents != 0) accept_one(open);
    }
    for (const Open& connection : open) ::close(connection.socket);
}

void LoopbackListener::accept_one(std::vector<Open>& open) {
    const int socket = ::accept4(listen_socket_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) return;  // the peer gave up already; nothing to record
    const auto now = Clock::now();
    const bool hang_up = mode_ == Mode::hang_up;
    if (hang_up) ::close(socket);
    const std::lock_guard lock(mutex_);
    connections_.push_back({.bytes = {},
                            .byte_count = 0,
                            .closed = hang_up,
                            .accepted_at = now,
                            .closed_at = hang_up ? now : Clock::time_point{}});
    if (!hang_up) open.push_back({socket, connections_.size() - 1});
    changed_.notify_all();
}

bool LoopbackListener::read_from(const Open& connection, std::vector<std::uint8_t>& buffer) {
    const ssize_t count = ::recv(connection.socket, buffer.data(), buffer.size(), 0);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    const std::lock_guard lock(mutex_);
    Connection& record = connections_[connection.index];
    if (count <= 0) {  // end of stream, or a reset
        record.closed = true;
        record.closed_at = Clock::now();
    } else {
        const auto received = static_cast<std::size_t>(count);
        if (mode_ == Mode::Record)
            record.bytes.insert(record.bytes.end(), buffer.data(), buffer.data() + received);
        record.byte_count += received;
        total_bytes_ += received;
    }
    changed_.notify_all();
    return count > 0;
}

std::vector<std::uint8_t> LoopbackListener::received() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> all;
    all.reserve(total_bytes_);
    for (const Connection& connection : connections_) {
        all.insert(all.end(), connection.bytes.begin(), connection.bytes.end());
    }
    return all;
}

std::size_t LoopbackListener::received_count() const {
    const std::lock_guard lock(mutex_);
    return total_bytes_;
}

std::vector<LoopbackListener::Connection> LoopbackListener::connections() const {
    const std::lock_guard lock(mutex_);
    return connections_;
}

template <typename Predicate>
bool LoopbackListener::wait_until(std::chrono::milliseconds timeout, Predicate predicate) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, predicate);
}

bool LoopbackListener::wait_for_bytes(std::size_t count, std::chrono::milliseconds timeout) const {
    return wait_until(timeout, [&] { return total_bytes_ >= count; });
}

bool LoopbackListener::wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const {
    return wait_until(timeout, [&] { return connections_.size() >= count; });
}

bool LoopbackListener::wait_for_closed_connections(std::size_t count,
                                                   std::chrono::milliseconds timeout) const {
    return wait_until(timeout, [&] {
        if (connections_.size() < count) return false;
        for (const Connection& connection : connections_) {
            if (!connection.closed) return false;
        }
        return true;
    });
}

}  // namespace zp_test
