#pragma once
// A connected TCP stream for writing raw bytes to a peer, with time-outs for
// the connect and for each send. The socket is closed when the stream goes.

#include <chrono>
#include <cstdint>
#include <span>

#include "core/result.h"
#include "platform/tcp_address.h"

namespace platform {

// The error text of a connect that had no outcome within its time-out.
inline constexpr const char* kConnectTimedOutText = "connection timed out";
// The error text of a send that accepted no bytes.
inline constexpr const char* kWriteZeroText = "failed to write whole buffer";

// How long TcpStream::finish waits for the peer.
struct StreamEndTimes {
    // While bytes are unacknowledged: the longest the peer may go without
    // acknowledging more of them.
    std::chrono::milliseconds idle;
    // Once everything is acknowledged: how long the peer has to close.
    std::chrono::milliseconds grace;
};

class TcpStream {
public:
    // Connects to address, waiting at most timeout for the attempt to succeed
    // or fail. Errors: kConnectTimedOutText, or the system error text.
    static core::Result<TcpStream> connect(const SocketAddress& address, std::chrono::milliseconds timeout);

    TcpStream(TcpStream&& other) noexcept;
    TcpStream& operator=(TcpStream&& other) noexcept;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;
    ~TcpStream();

    // Bounds each later blocking send (not the write as a whole); timeout > 0.
    core::Result<void> set_send_timeout(std::chrono::milliseconds timeout);

    // Sends every byte in order: interrupted sends are repeated, a send that
    // accepts nothing fails with kWriteZeroText, any other failure (a send
    // time-out included) with the system error text. A peer that has gone
    // away gives an error, never a signal.
    core::Result<void> write_all(std::span<const std::uint8_t> data);

    // Ends the stream after the last byte written and waits for the peer,
    // reading and dropping whatever it sends meanwhile (a socket closed with
    // unread bytes is reset, and a reset may throw away what the peer has
    // received but not read yet). The wait ends:
    // - once the peer has acknowledged every byte and the end of the stream:
    //   as success when it closes, or once times.grace has passed;
    // - once it has acknowledged every byte: as success when it resets (or
    //   the connection fails otherwise), since it holds the whole stream;
    // - while bytes are unacknowledged: with the system error text when it
    //   resets (or the connection fails otherwise), and as success once
    //   times.idle passes without it acknowledging more. Its close ends the
    //   wait then only where the system cannot tell what it has acknowledged.
    core::Result<void> finish(StreamEndTimes times);

private:
    explicit TcpStream(std::intptr_t socket) : socket_(socket) {}
    void close();

    // The system's socket (a descriptor on Linux, a SOCKET on Windows); -1 for none.
    std::intptr_t socket_ = -1;
};

}  // namespace platform
