#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <numeric>
#include <thread>

#include "platform/os_error.h"
#include "printing/network/network.h"
#include "printing/ticket/ticket_bytes.h"
#include "tests/support/loopback_listener.h"
#include "tests/unit/printing/network/chatty_printer.h"

namespace printing {
namespace {

using namespace std::chrono_literals;
using network_test::ChattyPrinter;
using zp_test::LoopbackListener;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr auto kWait = 5s;  // upper bound for what a listener should see
constexpr network::Timeouts kShort{.connect = 300ms, .send = 200ms};

std::string target_of(const LoopbackListener& listener) {
    return listener.address() + ":" + std::to_string(listener.port());
}

Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
    return bytes;
}

// A loopback port on which nothing listens: bound once, then released.
std::uint16_t unused_port() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);
    return ntohs(address.sin_port);
}

std::size_t open_descriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator{}));
}

template <typename F>
std::chrono::milliseconds time_of(F&& call) {
    const auto start = Clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

TEST(SendNetwork, TicketArrivesByteForByteAndTheConnectionIsClosed) {
    LoopbackListener printer(LoopbackListener::Mode::Record);
    const std::vector<ticket::TicketLine> lines = {{"Caf\xc3\xa9", "center", true, true},
                                                   {"Total 1,50", {}, {}, {}}};
    const Bytes ticket = ticket::build_ticket_bytes(lines);

    const auto sent = network::send_network(printer.address(), printer.port(), ticket);

    ASSERT_TRUE(sent.ok()) << sent.error();
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kWait));
    EXPECT_EQ(printer.received(), ticket);
    EXPECT_EQ(printer.connections().size(), 1u);
}

TEST(SendNetwork, LargeStreamArrivesWholeAndInOrder) {
    LoopbackListener printer(LoopbackListener::Mode::Record);
    const Bytes data = pattern(24u << 20);

    const auto sent = network::send_network(printer.address(), printer.port(), data);

    ASSERT_TRUE(sent.ok()) << sent.error();
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kWait));
    EXPECT_TRUE(printer.received() == data);
}

TEST(SendNetwork, EachCallOpensItsOwnConnection) {
    LoopbackListener printer(LoopbackListener::Mode::Record);
    const Bytes first = {1, 2, 3};
    const Bytes second = {4, 5};
    ASSERT_TRUE(network::send_network(printer.address(), printer.port(), first).ok());
    ASSERT_TRUE(network::send_network(printer.address(), printer.port(), second).ok());

    ASSERT_TRUE(printer.wait_for_closed_connections(2, kWait));
    const auto connections = printer.connections();
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0].bytes, first);
    EXPECT_EQ(connections[1].bytes, second);
}

TEST(SendNetwork, EmptyStreamConnectsSendsNothingAndSucceeds) {
    LoopbackListener printer(LoopbackListener::Mode::Record);

    const auto sent = network::send_network(printer.address(), printer.port(), {});

    ASSERT_TRUE(sent.ok()) << sent.error();
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kWait));
    ASSERT_EQ(printer.connections().size(), 1u);
    EXPECT_EQ(printer.received_count(), 0u);
}

TEST(SendNetwork, BracketedIpv6LoopbackIsReached) {
    if (!LoopbackListener::ipv6_available()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    LoopbackListener printer(LoopbackListener::Mode::Record, LoopbackListener::Family::Ipv6);
    const Bytes data = {0x1b, 0x40, 'x'};

    const auto sent = network::send_network("[::1]", printer.port(), data);

    ASSERT_TRUE(sent.ok()) << sent.error();
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kWait));
    EXPECT_EQ(printer.received(), data);
}

TEST(SendNetwork, RefusedPortAnswersWithTheSystemText) {
    const std::uint16_t port = unused_port();
    const std::size_t descriptors = open_descriptors();

    const auto sent = network::send_network("127.0.0.1", port, Bytes{1});

    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "No se pudo conectar a 127.0.0.1:" + std::to_string(port) + ": " +
                                platform::system_error_text(ECONNREFUSED));
    EXPECT_EQ(open_descriptors(), descriptors);
}

TEST(SendNetwork, PortZeroParsesAndFailsToConnect) {
    const auto sent = network::send_network("127.0.0.1", 0, Bytes{1});
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(),
              "No se pudo conectar a 127.0.0.1:0: " + platform::system_error_text(ECONNREFUSED));
}

TEST(SendNetwork, ConnectWithoutAnswerTimesOut) {
    LoopbackListener silent(LoopbackListener::Mode::never_accept);
    const std::size_t descriptors = open_descriptors();
    core::Result<void> sent;

    const auto elapsed =
        time_of([&] { sent = network::send_network(silent.address(), silent.port(), Bytes{1}, kShort); });

    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "No se pudo conectar a " + target_of(silent) + ": connection timed out");
    EXPECT_GE(elapsed, kShort.connect);
    EXPECT_LT(elapsed, kShort.connect + 1s);
    EXPECT_EQ(open_descriptors(), descriptors);
}

TEST(CheckNetworkPrinter, ConnectWithoutAnswerTimesOut) {
    LoopbackListener silent(LoopbackListener::Mode::never_accept);
    core::Result<void> checked;

    const auto elapsed =
        time_of([&] { checked = network::check_network_printer(silent.address(), silent.port(), 300ms); });

    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), "No se pudo conectar a " + target_of(silent) + ": connection timed out");
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 1300ms);
}

// The public operations keep their fixed time-outs: 5 s to send, 3 s to check.
TEST(NetworkTimeouts, PublicOperationsWaitFiveAndThreeSeconds) {
    LoopbackListener silent_for_send(LoopbackListener::Mode::never_accept);
    LoopbackListener silent_for_check(LoopbackListener::Mode::never_accept);
    auto timed = [](auto call) {
        return std::async(std::launch::async, [call] {
            const auto start = Clock::now();
            const core::Result<void> result = call();
            return std::pair{result.ok() ? std::string("success") : result.error(), Clock::now() - start};
        });
    };
    auto send = timed(
        [&] { return network::send_network(silent_for_send.address(), silent_for_send.port(), Bytes{1}); });
    auto check = timed(
        [&] { return network::check_network_printer(silent_for_check.address(), silent_for_check.port()); });

    const auto [send_error, send_elapsed] = send.get();
    const auto [check_error, check_elapsed] = check.get();
    EXPECT_EQ(send_error, "No se pudo conectar a " + target_of(silent_for_send) + ": connection timed out");
    EXPECT_EQ(check_error, "No se pudo conectar a " + target_of(silent_for_check) + ": connection timed out");
    EXPECT_GE(send_elapsed, 5s);
    EXPECT_LT(send_elapsed, 6500ms);
    EXPECT_GE(check_elapsed, 3s);
    EXPECT_LT(check_elapsed, 4500ms);
}

TEST(SendNetwork, PrinterThatStopsReadingFailsAfterTheSendTimeout) {
    LoopbackListener stalled(LoopbackListener::Mode::stall);
    const Bytes data = pattern(64u << 20);
    const std::size_t descriptors = open_descriptors();
    core::Result<void> sent;

    const auto elapsed =
        time_of([&] { sent = network::send_network(stalled.address(), stalled.port(), data, kShort); });

    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(),
              "Error enviando datos a " + target_of(stalled) + ": " + platform::system_error_text(EAGAIN));
    EXPECT_GE(elapsed, kShort.send);
    EXPECT_LT(elapsed, 5s);
    // The listener keeps the accepted end open; the sender's socket is gone.
    ASSERT_TRUE(stalled.wait_for_connections(1, kWait));
    EXPECT_EQ(open_descriptors(), descriptors + 1);
}

TEST(SendNetwork, PeerThatHangsUpGivesAnErrorNotASignal) {
    LoopbackListener hanging_up(LoopbackListener::Mode::hang_up);
    const Bytes data = pattern(64u << 20);

    const auto sent = network::send_network(hanging_up.address(), hanging_up.port(), data, kShort);

    // Still running, so no SIGPIPE; the error is the system's text for the reset or broken pipe.
    ASSERT_FALSE(sent.ok());
    const std::string prefix = "Error enviando datos a " + target_of(hanging_up) + ": ";
    EXPECT_TRUE(sent.error() == prefix + platform::system_error_text(ECONNRESET) ||
                sent.error() == prefix + platform::system_error_text(EPIPE))
        << sent.error();
}

// A print_raw stream with a status request (DLE EOT 1) now and then.
Bytes stream_with_status_requests(std::size_t size) {
    Bytes bytes = pattern(size);
    for (std::uint8_t& byte : bytes) {
        if (byte == 0x10) byte = 0x11;  // no request but the ones placed below
    }
    for (std::size_t at = 0; at + 3 <= size; at += 4096) {
        bytes[at] = 0x10;
        bytes[at + 1] = 0x04;
        bytes[at + 2] = 0x01;
    }
    return bytes;
}

struct TalkingPrinterCase {
    const char* name;
    ChattyPrinter::Status status;
};

void PrintTo(const TalkingPrinterCase& c, std::ostream* out) {
    *out << c.name;
}

class TalkingPrinter : public testing::TestWithParam<TalkingPrinterCase> {};

// A printer that answers while it slowly reads gets the whole stream: the
// sender reads what it says and leaves the close to it.
TEST_P(TalkingPrinter, GetsTheWholeStreamBeforeTheConnectionCloses) {
    ChattyPrinter printer({.status = GetParam().status});
    const Bytes data = stream_with_status_requests(64u << 10);

    const auto sent = network::send_network(printer.address(), printer.port(), data);

    ASSERT_TRUE(sent.ok()) << sent.error();
    ASSERT_TRUE(printer.wait_until_done(kWait));
    const Bytes received = printer.received();
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TalkingPrinter,
    testing::Values(TalkingPrinterCase{"automatic_status", ChattyPrinter::Status::AtConnect},
                    TalkingPrinterCase{"answers_to_requests", ChattyPrinter::Status::OnRequest}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(SendNetwork, ResetBeforeThePrinterReadEverythingIsAFailure) {
    const Bytes data = stream_with_status_requests(3000);
    ChattyPrinter printer({.status = ChattyPrinter::Status::AtConnect,
                           .ending = ChattyPrinter::Ending::ResetMidway,
                           .reset_after = 1000,
                           .stream_length = data.size()});

    const auto sent = network::send_network(printer.address(), printer.port(), data);

    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "Error enviando datos a 127.0.0.1:" + std::to_string(printer.port()) + ": " +
                                platform::system_error_text(ECONNRESET));
}

// A printer that keeps talking and never closes holds the sender for the
// send time-out after the last byte it took, no longer.
TEST(SendNetwork, PrinterThatNeverClosesIsLeftAfterTheSendTimeout) {
    ChattyPrinter printer(
        {.status = ChattyPrinter::Status::Continuous, .ending = ChattyPrinter::Ending::NeverClose});
    const Bytes data = pattern(16u << 10);
    const std::size_t descriptors = open_descriptors();
    core::Result<void> sent;

    const auto elapsed =
        time_of([&] { sent = network::send_network(printer.address(), printer.port(), data, kShort); });

    ASSERT_TRUE(sent.ok()) << sent.error();
    EXPECT_GE(elapsed, kShort.send);
    EXPECT_LT(elapsed, kWait);
    EXPECT_TRUE(printer.received() == data);
    // The printer keeps its end open; the sender's socket is gone.
    EXPECT_EQ(open_descriptors(), descriptors + 1);
}

TEST(CheckNetworkPrinter, ReachablePrinterSucceedsWithoutAByte) {
    LoopbackListener printer(LoopbackListener::Mode::Record);

    const auto checked = network::check_network_printer(printer.address(), printer.port());

    ASSERT_TRUE(checked.ok()) << checked.error();
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kWait));
    EXPECT_EQ(printer.received_count(), 0u);
}

TEST(CheckNetworkPrinter, RefusedPortAnswersWithTheSystemText) {
    const std::uint16_t port = unused_port();
    const auto checked = network::check_network_printer("127.0.0.1", port);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), "No se pudo conectar a 127.0.0.1:" + std::to_string(port) + ": " +
                                   platform::system_error_text(ECONNREFUSED));
}

// Addresses whose target text is not a numeric socket address. Every one is
// loopback-shaped, so that even a parser fault could not send a byte elsewhere.
struct InvalidAddressCase {
    const char* name;
    const char* address;
    std::uint16_t port;
    const char* target;
};

void PrintTo(const InvalidAddressCase& c, std::ostream* out) {
    *out << c.name;
}

class InvalidAddress : public testing::TestWithParam<InvalidAddressCase> {};

TEST_P(InvalidAddress, IsRefusedBeforeAnythingIsOpened) {
    const InvalidAddressCase& c = GetParam();
    const std::string expected =
        std::string("Direccion invalida '") + c.target + "': invalid socket address syntax";
    const std::size_t descriptors = open_descriptors();

    const auto sent = network::send_network(c.address, c.port, Bytes{1, 2});
    const auto checked = network::check_network_printer(c.address, c.port);

    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), expected);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), expected);
    EXPECT_EQ(open_descriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InvalidAddress,
    testing::Values(InvalidAddressCase{"localhost", "localhost", 9100, "localhost:9100"},
                    InvalidAddressCase{"leading_space", " 127.0.0.1", 9100, " 127.0.0.1:9100"},
                    InvalidAddressCase{"trailing_space", "127.0.0.1 ", 9100, "127.0.0.1 :9100"},
                    InvalidAddressCase{"port_already_given", "127.0.0.1:9100", 9100, "127.0.0.1:9100:9100"},
                    InvalidAddressCase{"ipv6_without_brackets", "::1", 9100, "::1:9100"},
                    InvalidAddressCase{"leading_zeros", "127.000.000.001", 9100, "127.000.000.001:9100"},
                    InvalidAddressCase{"empty", "", 9100, ":9100"},
                    InvalidAddressCase{"bracketed_ipv4", "[127.0.0.1]", 1, "[127.0.0.1]:1"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(TargetText, IsAddressColonDecimalPort) {
    EXPECT_EQ(network::target_text("192.168.1.50", 9100), "192.168.1.50:9100");
    EXPECT_EQ(network::target_text("[::1]", 0), "[::1]:0");
    EXPECT_EQ(network::target_text("", 65535), ":65535");
}

}  // namespace
}  // namespace printing
