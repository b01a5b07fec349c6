// The network transport against loopback listeners, on both systems: whole
// streams, one connection per call, refused ports, silent listeners and the
// refusal of addresses that are not numeric.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <utility>

#include "network_fixture.h"
#include "platform/os_error.h"
#include "printing/network/network.h"
#include "printing/ticket/ticket_bytes.h"

namespace printing {
namespace {

using namespace network_test;

// The listener records each connection's bytes. Waiting for one closed connection before comparing
// makes sure the sender has shut its socket and nothing more can arrive.
TEST(SendNetwork, TicketArrivesByteForByteAndTheConnectionIsClosed) {
    LoopbackListener printer(LoopbackListener::Mode::Record);
    // The first line carries UTF-8 text, an alignment word and both flags set; the second leaves
    // every optional field empty, so build_ticket_bytes sees both shapes.
    const std::vector<ticket::TicketLine> lines = {{"Caf\xc3\xa9", "center", true, true},
                                                   {"Total 1,50", {}, {}, {}}};
    const Bytes ticket = ticket::build_ticket_bytes(lines);

    const auto sent = network::send_network(printer.address(), printer.port(), ticket);

    ASSERT_TRUE(sent.ok()) << sent.error();
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kWait));
    EXPECT_EQ(printer.received(), ticket);
    // A single connection shows the whole ticket went over one connect.
    EXPECT_EQ(printer.connections().size(), 1u);
}

TEST(SendNetwork, LargeStreamArrivesWholeAndInOrder) {
    LoopbackListener printer(LoopbackListener::Mode::Record);
    // 24 MiB of the fixture's index-derived pattern, so a gap or a reordering shows up as a
    // mismatch.
    const Bytes data = pattern(24u << 20);

    const auto sent = network::send_network(printer.address(), printer.port(), data);

    ASSERT_TRUE(sent.ok()) << sent.error();
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kWait));
    // Using EXPECT_TRUE with == instead of EXPECT_EQ keeps a failure from printing 24 MiB of
    // bytes.
    EXPECT_TRUE(printer.received() == data);
}

TEST(SendNetwork, EachCallOpensItsOwnConnection) {
    LoopbackListener printer(LoopbackListener::Mode::Record);
    const Bytes first = {1, 2, 3};
    const Bytes second = {4, 5};
    // Two back-to-back calls to one listener; if the calls shared a connection, both payloads
    // would land in one record.
    ASSERT_TRUE(network::send_network(printer.address(), printer.port(), first).ok());
    ASSERT_TRUE(network::send_network(printer.address(), printer.port(), second).ok());

    ASSERT_TRUE(printer.wait_for_closed_connections(2, kWait));
    const auto connections = printer.connections();
    ASSERT_EQ(connections.size(), 2u);
    // Connections are listed in accept order, so the first call's bytes come first.
    EXPECT_EQ(connections[0].bytes, first);
    EXPECT_EQ(connections[1].bytes, second);
}

TEST(SendNetwork, EmptyStreamConnectsSendsNothingAndSucceeds) {
    LoopbackListener printer(LoopbackListener::Mode::Record);

    // An empty stream still connects and closes, and it counts as success with nothing written.
    const auto sent = network::send_network(printer.address(), printer.port(), {});

    ASSERT_TRUE(sent.ok()) << sent.error();
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kWait));
    ASSERT_EQ(printer.connections().size(), 1u);
    EXPECT_EQ(printer.received_count(), 0u);
}

TEST(SendNetwork, BracketedIpv6LoopbackIsReached) {
    // The test is skipped, not failed, on a machine without an IPv6 loopback.
    if (!LoopbackListener::ipv6_available()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    LoopbackListener printer(LoopbackListener::Mode::Record, LoopbackListener::Family::Ipv6);
    const Bytes data = {0x1b, 0x40, 'x'};

    // Brackets are the accepted IPv6 form; the invalid-address table shows that an unbracketed ::1
    // is refused.
    const auto sent = network::send_network("[::1]", printer.port(), data);

    ASSERT_TRUE(sent.ok()) << sent.error();
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kWait));
    EXPECT_EQ(printer.received(), data);
}

TEST(SendNetwork, PortZeroParsesAndFailsToConnect) {
    // Port 0 passes the address parse, so the failure comes from connect and carries the connect
    // prefix. kConnectionRefused lets the same expectation hold on both systems.
    const auto sent = network::send_network("127.0.0.1", 0, Bytes{1});
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(),
              "No se pudo conectar a 127.0.0.1:0: " + platform::system_error_text(kConnectionRefused));
}

TEST(CheckNetworkPrinter, ConnectWithoutAnswerTimesOut) {
    LoopbackListener silent(LoopbackListener::Mode::NeverAccept);
    core::Result<void> checked;

    // The third argument replaces the default check time-out; 300 ms gives bounds of 300 ms to
    // 1300 ms.
    const auto elapsed =
        time_of([&] { checked = network::check_network_printer(silent.address(), silent.port(), 300ms); });

    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), "No se pudo conectar a " + target_of(silent) + ": connection timed out");
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 1300ms);
}

// The public operations keep their fixed time-outs: 5 s to send, 3 s to check.
TEST(NetworkTimeouts, PublicOperationsWaitFiveAndThreeSeconds) {
    LoopbackListener silent_for_send(LoopbackListener::Mode::NeverAccept);
    LoopbackListener silent_for_check(LoopbackListener::Mode::NeverAccept);
    // Runs a call on its own thread and returns its error text (or "success") together with the
    // time it took. Overlapping the two waits makes the test last about five seconds instead of
    // eight.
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
    // The upper bounds leave 1.5 s of slack over the 5 s and 3 s defaults.
    EXPECT_GE(send_elapsed, 5s);
    EXPECT_LT(send_elapsed, 6500ms);
    EXPECT_GE(check_elapsed, 3s);
    EXPECT_LT(check_elapsed, 4500ms);
}

TEST(CheckNetworkPrinter, ReachablePrinterSucceedsWithoutAByte) {
    LoopbackListener printer(LoopbackListener::Mode::Record);

    // The check only connects; a received count of zero after the close shows it writes nothing.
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
                                   platform::system_error_text(kConnectionRefused));
}

TEST(TargetText, IsAddressColonDecimalPort) {
    // target_text only joins the address, a colon and the decimal port. It adds no brackets and
    // rejects nothing, not even an empty address.
    EXPECT_EQ(network::target_text("192.168.1.50", 9100), "192.168.1.50:9100");
    EXPECT_EQ(network::target_text("[::1]", 0), "[::1]:0");
    EXPECT_EQ(network::target_text("", 65535), ":65535");
}

}  // namespace
}  // namespace printing
