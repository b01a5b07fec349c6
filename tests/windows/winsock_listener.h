#pragma once
// A TCP listener on 127.0.0.1 for the Windows tests, over Windows Sockets: it
// records what each connection brings, or never reads, or never accepts and
// keeps its backlog full. Everything it opened is closed by its destructor.

#include <winsock2.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace windows_test {

class WinsockListener {
public:
    enum class Mode {
        Record,       // accepts every connection and keeps every byte it reads
        Stall,        // accepts and never reads, with a small receive buffer
        NeverAccept,  // never accepts; a new connection attempt gets no answer
    };

    struct Connection {
        std::vector<std::uint8_t> bytes;
        bool closed = false;  // the peer ended its side (or reset it)
    };

    // Binds 127.0.0.1 on `port` (0: a free one). A set-up failure fails the test.
    explicit WinsockListener(Mode mode, std::uint16_t port = 0);
    ~WinsockListener();
    WinsockListener(const WinsockListener&) = delete;
    WinsockListener& operator=(const WinsockListener&) = delete;

    std::uint16_t port() const { return port_; }
    // Whether set-up worked; the test has failed already when not.
    bool ready() const { return ready_; }
    // never_accept only: false when the system refuses (rather than ignores)
    // attempts beyond the backlog, so that no time-out can be made this way.
    bool backlog_full() const { return backlog_full_; }

    // Waits until `count` connections were closed by their peers, at most `ceiling`.
    bool wait_for_closed_connections(std::size_t count, std::chrono::milliseconds ceiling);
    std::vector<Connection> connections() const;

private:
    void open(std::uint16_t port);
    void serve();
    void fill_backlog();

    Mode mode_;
    SOCKET listening_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
    bool ready_ = false;
    bool backlog_full_ = false;
    std::vector<SOCKET> fillers_;
    std::vector<SOCKET> accepted_;  // stall mode: kept open, never read

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Connection> connections_;
    bool stopping_ = false;
    std::thread server_;
};

// A loopback port that nothing listens on: bound once, then released.
std::uint16_t unused_loopback_port();

}  // namespace windows_test
