// TcpStream over Windows Sockets against loopback listeners made here.

#include "platform/tcp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tests/windows/winsock_listener.h"

namespace {

using namespace std::chrono_literals;
using windows_test::WinsockListener;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr auto kCeiling = 10s;  // what a listener should have seen long before

platform::SocketAddress loopback(std::uint16_t port) {
    return *platform::parse_socket_address("127.0.0.1:" + std::to_string(port));
}

Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
    return bytes;
}

class Delivery : public testing::TestWithParam<std::size_t> {};

TEST_P(Delivery, EveryByteArrivesInOrderAndTheStreamEnds) {
    WinsockListener printer(WinsockListener::Mode::Record);
    ASSERT_TRUE(printer.ready());
    const Bytes data = pattern(GetParam());
    {
        auto stream = platform::TcpStream::connect(loopback(printer.port()), 5s);
        ASSERT_TRUE(stream.ok()) << stream.error();
        ASSERT_TRUE(stream->set_send_timeout(10s).ok());
        const auto written = stream->write_all(data);
        ASSERT_TRUE(written.ok()) << written.error();
        const auto finished = stream->finish({.idle = 2s, .grace = 2s});
        ASSERT_TRUE(finished.ok()) << finished.error();
    }
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kCeiling));
    const auto connections = printer.connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_TRUE(connections[0].bytes == data)
        << "received " << connections[0].bytes.size() << " of " << data.size() << " bytes";
}

// Nothing, one ticket's worth, and more than the socket buffers hold.
INSTANTIATE_TEST_SUITE_P(Sizes, Delivery, testing::Values(0, 300, 8 << 20));

TEST(Connect, ClosedPortIsRefusedWithTheSystemText) {
    const auto stream = platform::TcpStream::connect(loopback(windows_test::unused_loopback_port()), 5s);
    ASSERT_FALSE(stream.ok());
    EXPECT_EQ(stream.error(), "Connection refused. (os error 10061)");
}

TEST(Connect, NoAnswerWithinTheTimeOutIsConnectionTimedOut) {
    WinsockListener silent(WinsockListener::Mode::NeverAccept);
    ASSERT_TRUE(silent.ready());
    if (!silent.backlog_full()) GTEST_SKIP() << "this system refuses connections beyond the backlog";
    const auto start = Clock::now();
    const auto stream = platform::TcpStream::connect(loopback(silent.port()), 400ms);
    const auto took = Clock::now() - start;
    ASSERT_FALSE(stream.ok());
    EXPECT_EQ(stream.error(), platform::kConnectTimedOutText);
    EXPECT_GE(took, 400ms);
}

TEST(WriteAll, SendThatCannotCompleteFailsWithTheSystemTimeOutText) {
    WinsockListener stalled(WinsockListener::Mode::Stall);
    ASSERT_TRUE(stalled.ready());
    auto stream = platform::TcpStream::connect(loopback(stalled.port()), 5s);
    ASSERT_TRUE(stream.ok()) << stream.error();
    ASSERT_TRUE(stream->set_send_timeout(300ms).ok());
    // Far more than the peer's window and our send buffer can take.
    const auto written = stream->write_all(pattern(64 << 20));
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().ends_with("(os error 10060)")) << written.error();
}

// A peer that never reads or closes, given a few bytes that its window takes
// whole (so they and the end are acknowledged) or more than its window (so
// bytes stay unacknowledged): the first is left after the grace, the second
// after the idle time, both as a success. Each case makes the other bound
// too long to end it.
struct EndWait {
    const char* name;
    std::size_t size;
    platform::StreamEndTimes times;
};

void PrintTo(const EndWait& wait, std::ostream* out) {
    *out << wait.name;
}

class Finish : public testing::TestWithParam<EndWait> {};

TEST_P(Finish, PeerThatNeverClosesIsLeftAfterTheBoundThatApplies) {
    WinsockListener stalled(WinsockListener::Mode::Stall);
    ASSERT_TRUE(stalled.ready());
    auto stream = platform::TcpStream::connect(loopback(stalled.port()), 5s);
    ASSERT_TRUE(stream.ok()) << stream.error();
    ASSERT_TRUE(stream->set_send_timeout(5s).ok());
    const auto written = stream->write_all(pattern(GetParam().size));
    ASSERT_TRUE(written.ok()) << written.error();

    const auto start = Clock::now();
    const auto finished = stream->finish(GetParam().times);
    const auto took = Clock::now() - start;

    EXPECT_TRUE(finished.ok()) << finished.error();
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, kCeiling / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Finish,
    testing::Values(EndWait{"everything_acknowledged", 100, {.idle = kCeiling, .grace = 300ms}},
                    EndWait{"bytes_unacknowledged", 16 << 10, {.idle = 300ms, .grace = kCeiling}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
