#pragma once
// The wait of TcpStream::finish, decided alike on every system: each system's
// file answers the questions of StreamEndSocket with its own calls, and
// wait_for_stream_end decides from the answers when the wait is over and how.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "platform/tcp.h"

namespace platform {

// How much of our stream the peer's TCP has acknowledged.
enum class Acknowledged {
    Unknown,     // the system cannot tell, or no longer can (the connection is gone)
    Partly,      // some bytes are still unacknowledged
    EveryByte,   // every byte, but not yet the end of the stream
    Everything,  // every byte and the end of the stream
};

struct Acknowledgement {
    Acknowledged level = Acknowledged::Unknown;
    // What is still unacknowledged, where the system counts it: a smaller
    // count than before is progress.
    std::optional<std::uint64_t> outstanding;
};

// What the peer did while we waited.
struct PeerNews {
    enum class Event {
        Nothing,  // nothing, or bytes that were read and dropped
        Closed,   // the end of its stream
        Failed,   // a reset or another failure; error holds the system error text
    };
    Event event = Event::Nothing;
    std::string error;
};

// One connection as the wait sees it.
class StreamEndSocket {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~StreamEndSocket() = default;

    virtual Clock::time_point now() const = 0;
    // Ends our side of the stream after the bytes written.
    virtual PeerNews end_stream() = 0;
    virtual Acknowledgement acknowledgement() = 0;
    // Waits at most timeout for the peer, reading and dropping what it sends;
    // once it has closed, only watches for a failure.
    virtual PeerNews wait_for_peer(std::chrono::milliseconds timeout, bool peer_closed) = 0;
    // Reads and drops what is waiting, so that the close that follows does
    // not turn into a reset for unread bytes.
    virtual void drop_unread() = 0;
};

// Ends the stream and waits as TcpStream::finish describes.
core::Result<void> wait_for_stream_end(StreamEndSocket& socket, StreamEndTimes times);

}  // namespace platform
