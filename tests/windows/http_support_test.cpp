// The shared loopback helpers of tests/support over Windows Sockets, seen
// from our own TCP stream: what they record, refuse and never answer.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tcp.h"
#include "tests/support/http_test_server.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/loopback_socket.h"

namespace {

using namespace std::chrono_literals;
using zp_test::LoopbackListener;
using Bytes = std::vector<std::uint8_t>;

// Waits end much sooner when all goes well; the ceiling only keeps a broken case from hanging the
// run.
constexpr auto kCeiling = 10s;  // what a listener should have seen long before

platform::SocketAddress loopback(std::uint16_t port) {
    // The dereference relies on a dotted loopback address with a port always parsing.
    return *platform::parse_socket_address("127.0.0.1:" + std::to_string(port));
}

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Sends data on a new connection and ends it; the stream's own error otherwise.
core::Result<void> send_and_finish(std::uint16_t port, const Bytes& data) {
    // Each step's failure ends the function with that step's error.
    auto stream = ZP_TRY(platform::TcpStream::connect(loopback(port), 5s));
    ZP_TRY_VOID(stream.set_send_timeout(10s));
    ZP_TRY_VOID(stream.write_all(data));
    return stream.finish({.idle = 2s, .grace = 2s});
}

struct Recording {
    LoopbackListener::Mode mode;
    std::size_t size;
};

void PrintTo(const Recording& recording, std::ostream* out) {
    *out << (recording.mode == LoopbackListener::Mode::Record ? "record " : "count ") << recording.size
         << " bytes";
}

class ListenerRecording : public testing::TestWithParam<Recording> {};

TEST_P(ListenerRecording, EveryByteIsSeenAndTheCloseToo) {
    LoopbackListener listener(GetParam().mode);
    Bytes data(GetParam().size);
    // The pattern also shifts every 256 bytes: byte 1 holds 7 and byte 256 holds 1 (1793 mod 256).
    // Lost, doubled or moved blocks therefore change what is compared.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    const auto sent = send_and_finish(listener.port(), data);
    ASSERT_TRUE(sent.ok()) << sent.error();
    // Waiting for the close first makes the counts below final.
    ASSERT_TRUE(listener.wait_for_closed_connections(1, kCeiling));
    EXPECT_EQ(listener.received_count(), data.size());
    // Count mode only counts, so nothing is expected to be kept.
    const Bytes kept = GetParam().mode == LoopbackListener::Mode::Record ? data : Bytes{};
    // Compared with == and only the size printed, so a failure does not dump megabytes of bytes.
    EXPECT_TRUE(listener.received() == kept) << listener.received().size() << " bytes kept";
}

INSTANTIATE_TEST_SUITE_P(Modes, ListenerRecording,
                         testing::Values(Recording{LoopbackListener::Mode::Record, 300},
                                         Recording{LoopbackListener::Mode::Record, 3 << 20},
                                         Recording{LoopbackListener::Mode::Count, 3 << 20}),
                         [](const testing::TestParamInfo<Recording>& param) {
                             // This gives names such as Record300 and Count3145728 (3 << 20); each
                             // case needs a distinct name.
                             return std::string(param.param.mode == LoopbackListener::Mode::Record
                                                    ? "Record"
                                                    : "Count") +
                                    std::to_string(param.param.size);
                         });

TEST(LoopbackListenerModes, HangUpClosesEachConnectionAtOnce) {
    LoopbackListener listener(LoopbackListener::Mode::HangUp);
    auto stream = platform::TcpStream::connect(loopback(listener.port()), 5s);
    ASSERT_TRUE(stream.ok()) << stream.error();
    // The connect succeeds and the listener then closes it; exactly one connection must be
    // recorded.
    ASSERT_TRUE(listener.wait_for_closed_connections(1, kCeiling));
    EXPECT_EQ(listener.connections().size(), 1u);
}

TEST(LoopbackListenerModes, NeverAcceptLeavesAConnectWithoutAnswer) {
    LoopbackListener listener(LoopbackListener::Mode::NeverAccept);
    // Nothing answers the connect, so it ends at its 300 ms limit with the platform's timeout
    // text.
    const auto stream = platform::TcpStream::connect(loopback(listener.port()), 300ms);
    ASSERT_FALSE(stream.ok());
    EXPECT_EQ(stream.error(), platform::kConnectTimedOutText);
}

TEST(LoopbackListenerModes, StallTakesNoMoreBytesThanItsBuffers) {
    LoopbackListener listener(LoopbackListener::Mode::Stall);
    auto stream = platform::TcpStream::connect(loopback(listener.port()), 5s);
    ASSERT_TRUE(stream.ok()) << stream.error();
    ASSERT_TRUE(stream->set_send_timeout(300ms).ok());
    // 64 MiB is far more than the stalled peer takes, so the write blocks until the 300 ms send
    // timeout ends it with a system error number.
    const auto written = stream->write_all(Bytes(64 << 20, 0x41));
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().ends_with("(os error 10060)")) << written.error();
}

TEST(LoopbackSockets, ListeningSocketTakesAConnectionAndAnUnusedPortRefusesIt) {
    const zp_test::LoopbackSocket listening = zp_test::listen_on_loopback();
    // The connect succeeds on the listening socket alone; nothing here accepts it.
    EXPECT_TRUE(platform::TcpStream::connect(loopback(listening.port), 5s).ok());
    // The interface hands the socket over: it is ours to close.
    const zp_test::TestSocket owned(listening.fd);

    // A port found free gives a refusal, whose text ends with the system's error number.
    const auto refused = platform::TcpStream::connect(loopback(zp_test::unused_loopback_port()), 5s);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().ends_with("(os error 10061)")) << refused.error();
}

TEST(HttpTestServerOnWindows, RequestIsParsedAndKeptAndTheServerStopsWhileHoldingOne) {
    zp_test::HttpTestServer server([](const zp_test::HttpRequest& request) {
        // /hold gets no answer at all, so that connection stays open inside the server; every
        // other path gets ok with the body fine.
        return request.path() == "/hold" ? zp_test::HttpResponse::no_answer()
                                         : zp_test::HttpResponse::ok("fine");
    });
    const std::string request = "POST /form?x=1 HTTP/1.1\r\nHost: here\r\nContent-Length: 5\r\n\r\nhello";
    const auto sent = send_and_finish(server.port(), bytes_of(request));
    ASSERT_TRUE(sent.ok()) << sent.error();
    ASSERT_TRUE(server.wait_for_requests(1, kCeiling));
    // A copy, taken after the wait so the first request is in the list.
    const zp_test::HttpRequest seen = server.requests()[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/form?x=1");
    // Asked in lower case though sent as Host, so the lookup ignores case.
    EXPECT_EQ(seen.header("host"), "here");
    EXPECT_EQ(seen.body, "hello");

    // A connection held without an answer; the destructor must still end.
    auto held = platform::TcpStream::connect(loopback(server.port()), 5s);
    ASSERT_TRUE(held.ok()) << held.error();
    ASSERT_TRUE(held->write_all(bytes_of("GET /hold HTTP/1.1\r\nHost: here\r\n\r\n")).ok());
    // Once the server has this second request in hand, the scope ends with it still unanswered,
    // which is what the destructor must survive.
    ASSERT_TRUE(server.wait_for_requests(2, kCeiling));
}

}  // namespace
