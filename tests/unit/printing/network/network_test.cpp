#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <numeric>
#include <thread>

#include "network_fixture.h"
#include "platform/os_error.h"
#include "printing/network/network.h"
#include "printing/ticket/ticket_bytes.h"
#include "tests/support/loopback_listener.h"
#include "tests/unit/printing/network/chatty_printer.h"

namespace printing {
namespace {

using namespace network_test;

// The resource checks count descriptors, which only Linux shows this way.
std::size_t open_descriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator{}));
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

TEST(SendNetwork, ConnectWithoutAnswerTimesOut) {
    LoopbackListener silent(LoopbackListener::Mode::NeverAccept);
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

TEST(SendNetwork, PrinterThatStopsReadingFailsAfterTheSendTimeout) {
    LoopbackListener stalled(LoopbackListener::Mode::Stall);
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
    LoopbackListener hanging_up(LoopbackListener::Mode::HangUp);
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

}  // namespace
}  // namespace printing
