/*
 * Checks the network transport on Linux by counting the process's open descriptors before and
 * after each call. Each of these must fail with its exact error text and leave no socket open: a
 * refused port, a connect time-out, a listener that stops reading, a peer that hangs up, and a
 * malformed address. The stall and hang-up cases push 64 MiB, far more than the socket buffers
 * hold, so the send itself has to fail. A table of invalid addresses runs both send_network and
 * check_network_printer through one parameterised test, which expects them to be rejected before
 * anything is opened.
 */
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

namespace printing {
namespace {

using namespace network_test;

// The resource checks count descriptors, which only Linux shows this way.
std::size_t open_descriptors() {
    // Counts the entries of /proc/self/fd. The directory iterator holds one descriptor of its own
    // while counting, but it does so on every call, so before-and-after counts still compare
    // equal.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator{}));
}

TEST(SendNetwork, RefusedPortAnswersWithTheSystemText) {
    // The port is taken before the descriptor count, so the probe socket that unused_port bound
    // and closed cannot skew it.
    const std::uint16_t port = unused_port();
    const std::size_t descriptors = open_descriptors();

    const auto sent = network::send_network("127.0.0.1", port, Bytes{1});

    ASSERT_FALSE(sent.ok());
    // The expected text is the connect prefix, the target as address:port, then the platform's
    // wording for ECONNREFUSED.
    EXPECT_EQ(sent.error(), "No se pudo conectar a 127.0.0.1:" + std::to_string(port) + ": " +
                                platform::system_error_text(ECONNREFUSED));
    // An equal count means the failed connect released its socket.
    EXPECT_EQ(open_descriptors(), descriptors);
}

TEST(SendNetwork, ConnectWithoutAnswerTimesOut) {
    // The listener never accepts, so the call is expected to end on kShort's 300 ms connect limit
    // with the time-out text.
    LoopbackListener silent(LoopbackListener::Mode::NeverAccept);
    const std::size_t descriptors = open_descriptors();
    core::Result<void> sent;

    const auto elapsed =
        time_of([&] { sent = network::send_network(silent.address(), silent.port(), Bytes{1}, kShort); });

    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "No se pudo conectar a " + target_of(silent) + ": connection timed out");
    // The allowed window runs from the connect limit to one second past it, which is 300 ms to
    // 1300 ms with kShort.
    EXPECT_GE(elapsed, kShort.connect);
    EXPECT_LT(elapsed, kShort.connect + 1s);
    EXPECT_EQ(open_descriptors(), descriptors);
}

TEST(SendNetwork, PrinterThatStopsReadingFailsAfterTheSendTimeout) {
    LoopbackListener stalled(LoopbackListener::Mode::Stall);
    // 64 MiB cannot fit in the socket buffers, so against a listener that stops reading the send
    // blocks until the 200 ms send limit.
    const Bytes data = pattern(64u << 20);
    const std::size_t descriptors = open_descriptors();
    core::Result<void> sent;

    const auto elapsed =
        time_of([&] { sent = network::send_network(stalled.address(), stalled.port(), data, kShort); });

    ASSERT_FALSE(sent.ok());
    // A send time-out is reported with the system's text for EAGAIN, the code a socket send
    // time-out yields.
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
    // Which code appears depends on whether the peer's reset is seen before or after the failing
    // write, so either one is accepted.
    EXPECT_TRUE(sent.error() == prefix + platform::system_error_text(ECONNRESET) ||
                sent.error() == prefix + platform::system_error_text(EPIPE))
        << sent.error();
}

// Addresses whose target text is not a numeric socket address. Every one is
// loopback-shaped, so that even a parser fault could not send a byte elsewhere.
struct InvalidAddressCase {
    const char* name;
    const char* address;
    std::uint16_t port;
    // The text the error message quotes: address and port joined by a colon, with nothing trimmed.
    const char* target;
};

// A failing case prints as its name rather than as the raw bytes of the struct.
void PrintTo(const InvalidAddressCase& c, std::ostream* out) {
    *out << c.name;
}

class InvalidAddress : public testing::TestWithParam<InvalidAddressCase> {};

// Both operations must give the same text and leave the descriptor count unchanged, so the address
// is parsed before any socket is made.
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

// The cases cover a host name, blanks, a doubled port, unbracketed IPv6, zero-padded octets, an
// empty address and bracketed IPv4. Each case is named by its name field.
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
