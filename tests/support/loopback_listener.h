#pragma once
// A TCP listener on a loopback address that stands in for a network printer
// in tests: it records what it receives, or stops reading, or never answers a
// connection attempt. Everything it opened is closed by its destructor.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_socket.h"

namespace zp_test {

class LoopbackListener {
public:
    enum class Mode {
        // Accepts every connection and keeps every byte it reads.
        Record,
        // Like Record, but counts the bytes instead of keeping them (large streams).
        Count,
        // Accepts and never reads, with a small receive buffer, so that a
        // sender soon blocks (send time-outs). Its connections never show
        // as closed, since nothing is read from them.
        Stall,
        // Accepts each connection and closes it at once without reading, so
        // that a sender meets a reset or a broken pipe.
        HangUp,
        // Never accepts and keeps its backlog full, so that a new connection
        // attempt gets no answer at all (connect time-outs).
        NeverAccept,
    };
    using Family = LoopbackFamily;

    // What one accepted connection brought, in the order of acceptance.
    struct Connection {
        std::vector<std::uint8_t> bytes;  // empty in count mode
        std::size_t byte_count = 0;
        bool closed = false;  // the peer closed (or reset) its side, or hang_up closed it
        std::chrono::steady_clock::time_point accepted_at;
        std::chrono::steady_clock::time_point closed_at;  // when closed
    };

    // Binds 127.0.0.1 or ::1 on a free port and starts listening. A set-up
    // failure is a panic (the test fails); use ipv6_available() first.
    explicit LoopbackListener(Mode mode, Family family = Family::Ipv4);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return port_; }
    // The host as a printer address is written: "127.0.0.1" or "[::1]".
    std::string address() const;

    // Every byte received so far, the connections one after the other.
    std::vector<std::uint8_t> received() const;
    std::size_t received_count() const;
    std::vector<Connection> connections() const;

    // Each returns whether the condition held before the time-out passed.
    bool wait_for_bytes(std::size_t count, std::chrono::milliseconds timeout) const;
    bool wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const;
    // At least count connections were accepted and all of them have closed.
    bool wait_for_closed_connections(std::size_t count, std::chrono::milliseconds timeout) const;

    // Whether this machine can bind the IPv6 loopback address.
    static bool ipv6_available();

private:
    struct Open {
        TestSocket socket;
        std::size_t index;  // into connections_
    };

    void fill_backlog(Family family);
    void serve();
    void accept_one(std::vector<Open>& open);
    // Reads what is waiting; returns false once the connection has ended.
    bool read_from(const Open& connection, std::vector<char>& buffer);
    template <typename Predicate>
    bool wait_until(std::chrono::milliseconds timeout, Predicate predicate) const;

    Mode mode_;
    TestSocket listen_socket_;
    StopSignal stop_;  // stops the serving thread
    std::uint16_t port_ = 0;
    bool ipv6_ = false;
    std::vector<TestSocket> fillers_;  // client sockets that fill the backlog

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Connection> connections_;
    std::size_t total_bytes_ = 0;

    std::thread server_;
};

}  // namespace zp_test
