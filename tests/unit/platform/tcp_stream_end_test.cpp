// The wait at the end of a TCP stream, on a scripted connection in a clock of
// its own: what ends it, and how, for every answer a system may give about
// what the peer has acknowledged (both systems share these decisions).

#include "platform/tcp_stream_end.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::Acknowledged;
using platform::Acknowledgement;
using platform::PeerNews;
using Event = PeerNews::Event;
using Ms = std::chrono::milliseconds;

constexpr platform::StreamEndTimes kTimes{.idle = 10s, .grace = 500ms};
constexpr const char* kReset = "Connection reset by peer";

struct Seen {
    Ms from;
    Acknowledgement acknowledgement;
};
struct Told {
    Ms at;
    PeerNews news;
};

Acknowledgement partly(std::uint64_t outstanding) {
    return {Acknowledged::Partly, outstanding};
}
const Acknowledgement kEverything{Acknowledged::Everything, 0};
const Acknowledgement kEveryByte{Acknowledged::EveryByte, 1};
const Acknowledgement kUnknown{};
const PeerNews kClosed{Event::Closed, {}};
const PeerNews kResetNews{Event::Failed, kReset};

// A connection whose answers follow a script in time: what the system tells
// of the acknowledgements from each moment on, and what the peer does when.
class ScriptedConnection final : public platform::StreamEndSocket {
public:
    ScriptedConnection(PeerNews at_end, std::vector<Seen> seen, std::vector<Told> told)
        : at_end_(std::move(at_end)), seen_(std::move(seen)), told_(std::move(told)) {}

    Clock::time_point now() const override { return Clock::time_point{} + now_; }
    PeerNews end_stream() override { return at_end_; }

    Acknowledgement acknowledgement() override {
        Acknowledgement current;
        for (const Seen& step : seen_) {
            if (step.from <= now_) current = step.acknowledgement;
        }
        return current;
    }

    PeerNews wait_for_peer(Ms timeout, bool) override {
        const Ms until = now_ + timeout;
        if (next_told_ < told_.size() && told_[next_told_].at <= until) {
            now_ = std::max(now_, told_[next_told_].at);
            return told_[next_told_++].news;
        }
        now_ = until;
        return {};
    }

    void drop_unread() override { dropped_unread_ = true; }

    Ms elapsed() const { return now_; }
    bool dropped_unread() const { return dropped_unread_; }

private:
    PeerNews at_end_;
    std::vector<Seen> seen_;
    std::vector<Told> told_;
    std::size_t next_told_ = 0;
    Ms now_{0};
    bool dropped_unread_ = false;
};

struct EndCase {
    const char* name;
    PeerNews at_end;
    std::vector<Seen> seen;
    std::vector<Told> told;
    std::optional<std::string> error;  // none: success
    Ms ends_from;                      // the wait ends in [ends_from, ends_from + kLatest]
    bool drops_unread;
};

// How long after its moment the wait may notice it: the looks are frequent.
constexpr Ms kLatest{50};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

class StreamEnd : public testing::TestWithParam<EndCase> {};

TEST_P(StreamEnd, EndsWhenAndAsThePeerDecides) {
    const EndCase& c = GetParam();
    ScriptedConnection connection(c.at_end, c.seen, c.told);

    const core::Result<void> ended = platform::wait_for_stream_end(connection, kTimes);

    if (c.error) {
        ASSERT_FALSE(ended.ok());
        EXPECT_EQ(ended.error(), *c.error);
    } else {
        EXPECT_TRUE(ended.ok()) << ended.error();
    }
    EXPECT_GE(connection.elapsed(), c.ends_from);
    EXPECT_LE(connection.elapsed(), c.ends_from + kLatest);
    EXPECT_EQ(connection.dropped_unread(), c.drops_unread);
}

// Unacknowledged bytes that the peer takes in, 1000 a second for 15 s, then none.
std::vector<Seen> taken_for_fifteen_seconds() {
    std::vector<Seen> seen;
    for (int second = 0; second <= 15; ++second) {
        seen.push_back({Ms(second * 1000), partly(static_cast<std::uint64_t>(16 - second) * 1000)});
    }
    return seen;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StreamEnd,
    testing::Values(
        // Once everything is acknowledged.
        EndCase{"kept_open_ends_after_the_grace", {}, {{5ms, kEverything}}, {}, {}, 505ms, true},
        EndCase{"close_ends_it", {}, {{5ms, kEverything}}, {{100ms, kClosed}}, {}, 100ms, false},
        EndCase{"reset_ends_it_well", {}, {{5ms, kEverything}}, {{100ms, kResetNews}}, {}, 100ms, false},
        EndCase{"reset_the_system_forgets_ends_it_well",
                {},
                {{5ms, kEverything}, {100ms, kUnknown}},
                {{100ms, kResetNews}},
                {},
                100ms,
                false},
        EndCase{"talk_does_not_prolong_the_grace",
                {},
                {{0ms, kEverything}},
                {{100ms, {}}, {200ms, {}}, {300ms, {}}, {400ms, {}}, {490ms, {}}},
                {},
                500ms,
                true},
        // Every byte acknowledged but not yet the end of the stream: a reset
        // loses nothing, but the grace waits for the end.
        EndCase{"reset_after_every_byte_ends_it_well",
                {},
                {{0ms, kEveryByte}},
                {{50ms, kResetNews}},
                {},
                50ms,
                false},
        EndCase{"end_acknowledged_late_starts_the_grace",
                {},
                {{0ms, kEveryByte}, {2s, kEverything}},
                {},
                {},
                2500ms,
                true},
        EndCase{"reset_before_the_end_was_sent_after_every_byte",
                kResetNews,
                {{0ms, kEveryByte}},
                {},
                {},
                0ms,
                false},
        // Bytes still unacknowledged.
        EndCase{"reset_is_an_error", {}, {{0ms, partly(3000)}}, {{100ms, kResetNews}}, kReset, 100ms, false},
        EndCase{"reset_after_the_system_forgot_is_an_error",
                {},
                {{0ms, partly(3000)}, {100ms, kUnknown}},
                {{100ms, kResetNews}},
                kReset,
                100ms,
                false},
        EndCase{"reset_before_the_end_was_sent_is_an_error",
                kResetNews,
                {{0ms, partly(3000)}},
                {},
                kReset,
                0ms,
                false},
        EndCase{"close_waits_for_the_rest",
                {},
                {{0ms, partly(3000)}, {300ms, kEverything}},
                {{50ms, kClosed}},
                {},
                300ms,
                false},
        EndCase{"close_then_the_system_forgets_ends_it",
                {},
                {{0ms, partly(3000)}, {100ms, kUnknown}},
                {{50ms, kClosed}},
                {},
                100ms,
                false},
        EndCase{"close_then_reset_is_an_error",
                {},
                {{0ms, partly(3000)}},
                {{50ms, kClosed}, {200ms, kResetNews}},
                kReset,
                200ms,
                false},
        EndCase{"no_progress_ends_after_the_idle_time", {}, {{0ms, partly(3000)}}, {}, {}, 10s, true},
        EndCase{"progress_holds_the_idle_time_off", {}, taken_for_fifteen_seconds(), {}, {}, 25s, true},
        // The system cannot tell: the peer's close or the idle time ends it.
        EndCase{"unknown_ends_with_the_close", {}, {}, {{100ms, kClosed}}, {}, 100ms, false},
        EndCase{"unknown_ends_after_the_idle_time", {}, {}, {}, {}, 10s, true},
        EndCase{"unknown_reset_is_an_error", {}, {}, {{100ms, kResetNews}}, kReset, 100ms, false}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
