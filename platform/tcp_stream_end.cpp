#include "platform/tcp_stream_end.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

// How often the wait looks at what the peer has acknowledged. Where the
// system may no longer tell it once the connection is reset (Windows, whose
// TCP table drops a reset connection), a peer that resets within this time
// of acknowledging the end is taken for one that reset before it.
constexpr std::chrono::milliseconds kLookInterval{10};

bool holds_every_byte(Acknowledged level) {
    return level == Acknowledged::EveryByte || level == Acknowledged::Everything;
}

bool is_progress(const Acknowledgement& before, const Acknowledgement& now) {
    return before.outstanding && now.outstanding && *now.outstanding < *before.outstanding;
}

}  // namespace

core::Result<void> wait_for_stream_end(StreamEndSocket& socket, StreamEndTimes times) {
    using Clock = StreamEndSocket::Clock;
    PeerNews news = socket.end_stream();
    Acknowledgement look = socket.acknowledgement();
    // The latest answer the system gave: it stands for what was acknowledged
    // when a later look can no longer tell (a connection gone after a reset).
    Acknowledgement known = look;
    Clock::time_point idle_deadline = socket.now() + times.idle;
    std::optional<Clock::time_point> grace_deadline;
    bool peer_closed = false;
    for (;;) {
        if (news.event == PeerNews::Event::Failed) {
            // A peer that holds every byte loses none of them to a reset.
            if (holds_every_byte(known.level)) return core::success();
            return core::make_error(std::move(news.error));
        }
        peer_closed = peer_closed || news.event == PeerNews::Event::Closed;
        if (known.level == Acknowledged::Everything) {
            if (peer_closed) return core::success();
            if (!grace_deadline) grace_deadline = socket.now() + times.grace;
        } else if (peer_closed && look.level == Acknowledged::Unknown) {
            return core::success();  // nothing that could still be waited for
        }

        const Clock::time_point deadline = grace_deadline.value_or(idle_deadline);
        const Clock::time_point now = socket.now();
        if (now >= deadline) {
            socket.drop_unread();
            return core::success();
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        news = socket.wait_for_peer(std::min(left, kLookInterval), peer_closed);
        look = socket.acknowledgement();
        if (look.level == Acknowledged::Unknown) continue;
        if (is_progress(known, look)) idle_deadline = socket.now() + times.idle;
        known = look;
    }
}

}  // namespace platform
