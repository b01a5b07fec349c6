#pragma once
// A network printer on 127.0.0.1 for one connection that talks back and reads
// slowly through a small receive window: it sends status bytes (at once on
// connect, in answer to each DLE EOT request in the data, or every few
// milliseconds), then reads until the sender's end of stream and closes or
// resets the connection, or resets it part-way, or keeps it open. Everything
// stops by itself within a bounded time; the destructor stops it early and
// joins its thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_socket.h"

namespace network_test {

class ChattyPrinter {
public:
    enum class Status {
        AtConnect,   // automatic status back: four bytes as the connection opens
        OnRequest,   // one byte for every DLE EOT n (10 04 n) read
        Continuous,  // a status byte every few milliseconds, whatever it reads
    };
    enum class Ending {
        CloseAfterEnd,  // reads to the end of the stream, then closes
        ResetAfterEnd,  // reads to the end of the stream, then resets the connection
        ResetMidway,    // resets the connection once it has read reset_after bytes
        // Reads to the end of the stream and keeps the connection open; with
        // continuous status it sees the sender's close (a status byte no
        // longer goes out) and stops there.
        NeverClose,
    };
    struct Options {
        Status status = Status::AtConnect;
        Ending ending = Ending::CloseAfterEnd;
        std::size_t reset_after = 0;  // for ResetMidway
    };

    explicit ChattyPrinter(Options options);
    ~ChattyPrinter();
    ChattyPrinter(const ChattyPrinter&) = delete;
    ChattyPrinter& operator=(const ChattyPrinter&) = delete;

    std::string address() const { return "127.0.0.1"; }
    std::uint16_t port() const { return port_; }

    // Waits until the connection is over on the printer's side.
    bool wait_until_done(std::chrono::milliseconds timeout) const;
    // The bytes it read, in order.
    std::vector<std::uint8_t> received() const;

private:
    void serve();
    void read_stream(zp_test::TestSocket& connection);
    // Keeps what was read and answers the status requests it completes.
    void take(const zp_test::TestSocket& connection, const char* bytes, std::size_t count);
    bool stopping() const { return stopping_.load(); }

    Options options_;
    zp_test::TestSocket listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::uint8_t> received_;
    bool done_ = false;

    std::thread thread_;
};

}  // namespace network_test
