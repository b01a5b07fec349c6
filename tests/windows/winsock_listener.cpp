#include "tests/windows/winsock_listener.h"

#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <array>

namespace windows_test {
namespace {

// Applied as SO_RCVBUF in Stall mode only.
constexpr int kStallReceiveBuffer = 4096;
// If every attempt connects or is refused before this many, the loop ends with backlog_full_ still
// false.
constexpr int kMaxFillers = 16;
constexpr auto kPoll = std::chrono::milliseconds(20);

// Started by the stream code on first use; the tests may come first.
void start_winsock() {
    // A static local initializer calls WSAStartup once per process, even when several threads call
    // this at once; each later call only re-checks the stored result.
    static const int started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    EXPECT_EQ(started, 0);
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    address.sin_port = ::htons(port);
    return address;
}

bool readable(SOCKET socket, std::chrono::milliseconds wait) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    // Seconds stay 0 and the wait goes into microseconds, so kPoll's 20 ms becomes {0, 20000}.
    timeval time{0, static_cast<long>(std::chrono::microseconds(wait).count())};
    // Windows ignores the first argument. A listening socket counts as readable when a connection
    // is pending, and a connected one when data, a close or a reset is pending.
    return ::select(0, &set, nullptr, nullptr, &time) > 0;
}

}  // namespace

WinsockListener::WinsockListener(Mode mode, std::uint16_t port) : mode_(mode) {
    open(port);
    // A failed ASSERT in open() returns from open() alone, leaving ready_ false, so no thread is
    // started.
    if (ready_ && mode != Mode::NeverAccept) server_ = std::thread([this] { serve(); });
}

void WinsockListener::open(std::uint16_t port) {
    start_winsock();
    listening_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listening_, INVALID_SOCKET) << ::WSAGetLastError();
    if (mode_ == Mode::Stall) {
        // Accepted sockets inherit it, which keeps the advertised window small.
        ::setsockopt(listening_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&kStallReceiveBuffer),
                     sizeof kStallReceiveBuffer);
    }
    sockaddr_in address = loopback(port);
    ASSERT_EQ(::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << "bind 127.0.0.1:" << port << ": " << ::WSAGetLastError();
    // A backlog of 1 lets a few filler connections fill the queue.
    ASSERT_EQ(::listen(listening_, mode_ == Mode::NeverAccept ? 1 : SOMAXCONN), 0) << ::WSAGetLastError();
    int length = sizeof address;
    // Reads back the port the system chose when port was 0.
    ASSERT_EQ(::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ::ntohs(address.sin_port);
    ready_ = true;
    if (mode_ == Mode::NeverAccept) fill_backlog();
}

WinsockListener::~WinsockListener() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Joined before any socket is closed, because serve() still uses listening_ and its own
    // sockets until it sees stopping_.
    if (server_.joinable()) server_.join();
    for (SOCKET socket : fillers_) ::closesocket(socket);
    for (SOCKET socket : accepted_) ::closesocket(socket);
    if (listening_ != INVALID_SOCKET) ::closesocket(listening_);
}

// Connects until an attempt stays pending: the backlog is then full and the
// system drops further attempts without an answer.
void WinsockListener::fill_backlog() {
    const sockaddr_in target = loopback(port_);
    for (int i = 0; i < kMaxFillers; ++i) {
        const SOCKET filler = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ASSERT_NE(filler, INVALID_SOCKET);
        // Stored before connect so the destructor closes it whichever way the loop ends.
        fillers_.push_back(filler);
        u_long non_blocking = 1;
        ::ioctlsocket(filler, FIONBIO, &non_blocking);
        // An immediate success means the backlog still had room.
        if (::connect(filler, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) continue;
        ASSERT_EQ(::WSAGetLastError(), WSAEWOULDBLOCK);
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(filler, &writable);
        FD_SET(filler, &failed);
        timeval wait{0, 200'000};
        const int ready = ::select(0, nullptr, &writable, &failed, &wait);
        // No answer within 200 ms: this attempt stays pending, so the backlog is full.
        if (ready == 0) {
            backlog_full_ = true;
            return;
        }
        if (FD_ISSET(filler, &failed)) return;  // refused: this system answers a full backlog
    }
}

void WinsockListener::serve() {
    std::array<char, 65536> buffer{};
    std::vector<SOCKET> open;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
        }
        if (readable(listening_, kPoll)) {
            const SOCKET accepted = ::accept(listening_, nullptr, nullptr);
            if (accepted != INVALID_SOCKET) {
                std::lock_guard lock(mutex_);
                // Entries are appended in accept order, as open is, so connections_[i] matches
                // open[i] in Record mode.
                connections_.emplace_back();
                if (mode_ == Mode::Stall) {
                    accepted_.push_back(accepted);
                } else {
                    open.push_back(accepted);
                }
            }
        }
        for (std::size_t i = 0; i < open.size(); ++i) {
            // A zero wait keeps one quiet connection from delaying the others.
            if (open[i] == INVALID_SOCKET || !readable(open[i], std::chrono::milliseconds(0))) continue;
            // A count of 0 (orderly close) and a negative count (error or reset) both mark the
            // connection closed.
            const int count = ::recv(open[i], buffer.data(), static_cast<int>(buffer.size()), 0);
            std::lock_guard lock(mutex_);
            Connection& connection = connections_[i];
            if (count > 0) {
                connection.bytes.insert(connection.bytes.end(), buffer.begin(), buffer.begin() + count);
                continue;
            }
            connection.closed = true;
            ::closesocket(open[i]);
            open[i] = INVALID_SOCKET;
            // Only closes wake waiters; arriving bytes do not.
            changed_.notify_all();
        }
    }
    for (SOCKET socket : open) {
        if (socket != INVALID_SOCKET) ::closesocket(socket);
    }
}

bool WinsockListener::wait_for_closed_connections(std::size_t count, std::chrono::milliseconds ceiling) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, ceiling, [&] {
        std::size_t closed = 0;
        for (const Connection& connection : connections_) closed += connection.closed ? 1 : 0;
        return closed >= count;
    });
}

std::vector<WinsockListener::Connection> WinsockListener::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

// The system picks a free port for bind to 0. Once the probe is closed, another program may take
// that port.
std::uint16_t unused_loopback_port() {
    start_winsock();
    const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = loopback(0);
    int length = sizeof address;
    EXPECT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::closesocket(probe);
    return ::ntohs(address.sin_port);
}

}  // namespace windows_test
