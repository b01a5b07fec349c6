// The network transport against printers that talk back through a small
// window and end the connection their own way, on both systems: the ticket
// arrives whole, the call does not sit out the send time-out once the printer
// has everything, and a reset before that is an error.

#include <gtest/gtest.h>

#include <string>

#include "network_fixture.h"
#include "platform/os_error.h"
#include "printing/network/network.h"
#include "tests/unit/printing/network/chatty_printer.h"

namespace printing {
namespace {

using namespace network_test;
using Status = ChattyPrinter::Status;
using Ending = ChattyPrinter::Ending;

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

struct PrinterCase {
    const char* name;
    Status status;
    Ending ending;
};

void PrintTo(const PrinterCase& c, std::ostream* out) {
    *out << c.name;
}

class PrinterThatTakesEverything : public testing::TestWithParam<PrinterCase> {};

// Whatever the printer does once it holds the whole ticket (closes, resets, or
// waits for us to hang up), the ticket is there, the call succeeds long
// before the send time-out, and the connection is over.
TEST_P(PrinterThatTakesEverything, GetsTheWholeStreamAndTheCallEndsWellBeforeTheSendTimeout) {
    ChattyPrinter printer({.status = GetParam().status, .ending = GetParam().ending});
    const Bytes data = stream_with_status_requests(64u << 10);
    core::Result<void> sent;

    const auto elapsed =
        time_of([&] { sent = network::send_network(printer.address(), printer.port(), data); });

    ASSERT_TRUE(sent.ok()) << sent.error();
    EXPECT_LT(elapsed, kWellBeforeSendTimeout);
    ASSERT_TRUE(printer.wait_until_done(kWait));
    const Bytes received = printer.received();
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrinterThatTakesEverything,
    testing::Values(PrinterCase{"automatic_status_then_closes", Status::AtConnect, Ending::CloseAfterEnd},
                    PrinterCase{"answers_to_requests_then_closes", Status::OnRequest, Ending::CloseAfterEnd},
                    PrinterCase{"continuous_status_keeps_the_connection", Status::Continuous,
                                Ending::NeverClose},
                    PrinterCase{"automatic_status_then_resets", Status::AtConnect, Ending::ResetAfterEnd},
                    PrinterCase{"continuous_status_then_resets", Status::Continuous, Ending::ResetAfterEnd}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// The printer resets with most of the stream still unacknowledged: part of the
// ticket is lost, and the call says so.
TEST(SendNetwork, ResetBeforeThePrinterTookEverythingIsAFailure) {
    const Bytes data = stream_with_status_requests(64u << 10);
    ChattyPrinter printer({.status = Status::AtConnect, .ending = Ending::ResetMidway, .reset_after = 1000});

    const auto sent = network::send_network(printer.address(), printer.port(), data);

    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "Error enviando datos a 127.0.0.1:" + std::to_string(printer.port()) + ": " +
                                platform::system_error_text(kConnectionReset));
    EXPECT_TRUE(printer.wait_until_done(kWait));
    EXPECT_EQ(printer.received().size(), 1000u);
}

}  // namespace
}  // namespace printing
