#include "tests/support/loopback_listener.h"

#include "core/panic.h"

namespace zp_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStallReceiveBuffer = 4096;
// Bytes taken per receive in Record and Count modes; Stall gets an empty buffer since it never
// reads.
constexpr std::size_t kReadChunk = 256 * 1024;
// A connect attempt to a listener with room in its backlog completes at once
// on loopback; one that waits this long has met a full backlog.
constexpr int kFillerWaitMs = 250;
// Bound on filler connects: the backlog must show itself full within this many, or the constructor
// panics.
constexpr int kMaxFillers = 16;

// Unwraps a set-up result, or ends the test with the error text.
template <typename T>
T checked(core::Result<T> result) {
    if (!result) core::panic("loopback listener: " + result.error());
    return std::move(*result);
}

ListenOptions listen_options(LoopbackListener::Mode mode) {
    ListenOptions options;
    // Backlog 0 leaves room for one pending connection, which fill_backlog takes.
    if (mode == LoopbackListener::Mode::NeverAccept) options.backlog = 0;
    // Accepted sockets inherit it, which keeps the advertised window small.
    if (mode == LoopbackListener::Mode::Stall) options.receive_buffer = kStallReceiveBuffer;
    return options;
}

}  // namespace

// port_ is read from listen_socket_, so listen_socket_ must stay declared before port_ in the
// class.
LoopbackListener::LoopbackListener(Mode mode, Family family)
    : mode_(mode),
      listen_socket_(checked(listen_on_loopback_address(family, listen_options(mode)))),
      port_(checked(local_port(listen_socket_.get(), family))),
      ipv6_(family == Family::Ipv6) {
    // No thread here, so server_ is not joinable and the destructor does nothing but close the
    // sockets.
    if (mode == Mode::NeverAccept) {
        fill_backlog(family);
        return;
    }
    server_ = std::thread([this] { serve(); });
}

LoopbackListener::~LoopbackListener() {
    if (server_.joinable()) {
        stop_.raise();
        server_.join();
    }
}

std::string LoopbackListener::address() const {
    return ipv6_ ? "[::1]" : "127.0.0.1";
}

// Each connect that completes at once has taken a backlog slot, and its socket stays in fillers_
// so the slot stays taken. The first connect still unanswered after kFillerWaitMs shows the
// backlog is full. Example with backlog 0: the first filler connects at once; the second waits 250
// ms with no answer, and the method returns holding two fillers.
void LoopbackListener::fill_backlog(Family family) {
    for (int i = 0; i < kMaxFillers; ++i) {
        ConnectAttempt attempt = start_loopback_connect(family, port_);
        if (!attempt.socket.valid()) core::panic("loopback listener: no filler socket");
        if (attempt.state == Connect::Failed) core::panic("loopback listener: filler connect failed");
        WatchedSocket watched = WatchedSocket::to_write(attempt.socket.get());
        fillers_.push_back(std::move(attempt.socket));
        if (attempt.state == Connect::Connected) continue;
        const int ready = wait_for_sockets({&watched, 1}, kFillerWaitMs);
        if (ready < 0) core::panic("loopback listener: filler wait failed");
        if (ready == 0) return;  // no answer: the backlog is full
    }
    core::panic("loopback listener: the backlog never filled");
}

bool LoopbackListener::ipv6_available() {
    return ipv6_loopback_available();
}

// watched[0] is the stop signal, watched[1] the listener, and watched[i] for i >= 2 is open[i -
// 2]. Rebuilding watched each round keeps these in step.
void LoopbackListener::serve() {
    std::vector<Open> open;
    std::vector<char> buffer(mode_ == Mode::Stall ? 0 : kReadChunk);
    std::vector<WatchedSocket> watched;
    for (;;) {
        watched.clear();
        watched.push_back(WatchedSocket::to_read(stop_.watch()));
        watched.push_back(WatchedSocket::to_read(listen_socket_.get()));
        if (mode_ != Mode::Stall) {
            for (const Open& connection : open) {
                watched.push_back(WatchedSocket::to_read(connection.socket.get()));
            }
        }
        if (wait_for_sockets(watched, -1) < 0) break;
        if (watched[0].ready) break;
        // Connections first: a new one is appended and watched from the next round.
        std::vector<Open> still_open;
        for (std::size_t i = 2; i < watched.size(); ++i) {
            Open& connection = open[i - 2];
            if (!watched[i].ready || read_from(connection, buffer))
                still_open.push_back(std::move(connection));
        }
        // In Stall no connection is watched, so still_open stays empty; open is kept as it is,
        // which holds every accepted socket open and unread until serve returns.
        if (mode_ != Mode::Stall) open = std::move(still_open);
        // Accepting after the pass over the connections keeps open aligned with the watched
        // entries of this round.
        if (watched[1].ready) accept_one(open);
    }
}

// HangUp closes the socket at once and records it as closed at the moment of acceptance; other
// modes keep it in open, with its index into connections_.
void LoopbackListener::accept_one(std::vector<Open>& open) {
    TestSocket socket = accept_connection(listen_socket_.get());
    if (!socket.valid()) return;  // the peer gave up already; nothing to record
    const auto now = Clock::now();
    const bool hang_up = mode_ == Mode::HangUp;
    if (hang_up) socket.close();
    const std::lock_guard lock(mutex_);
    connections_.push_back({.bytes = {},
                            .byte_count = 0,
                            .closed = hang_up,
                            .accepted_at = now,
                            .closed_at = hang_up ? now : Clock::time_point{}});
    if (!hang_up) open.push_back({std::move(socket), connections_.size() - 1});
    changed_.notify_all();
}

// Again leaves the connection as it was and keeps it. Ended marks the record closed and drops the
// connection. Any other status adds read.count to the totals, and only Done keeps the connection.
bool LoopbackListener::read_from(const Open& connection, std::vector<char>& buffer) {
    const IoResult read = receive_some(connection.socket.get(), buffer);
    if (read.status == Io::Again) return true;
    const std::lock_guard lock(mutex_);
    Connection& record = connections_[connection.index];
    if (read.status == Io::Ended) {  // end of stream, or a reset
        record.closed = true;
        record.closed_at = Clock::now();
    } else {
        if (mode_ == Mode::Record)
            record.bytes.insert(record.bytes.end(), buffer.data(), buffer.data() + read.count);
        record.byte_count += read.count;
        total_bytes_ += read.count;
    }
    changed_.notify_all();
    return read.status == Io::Done;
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

// wait_for with a predicate checks it again after every notify and every spurious wake-up, and
// returns the predicate's last value when the time-out passes.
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

// Every recorded connection must be closed, including those beyond count, so a Stall listener
// never satisfies this.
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
