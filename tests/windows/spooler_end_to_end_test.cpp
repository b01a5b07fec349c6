// The spooler calls through wine's spooler to a private CUPS scheduler with a
// raw queue whose device is a loopback port that this test listens on
// (tests/windows/with-cupsd.sh sets it up and names both).

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler_api.h"
#include "platform/spooler_records.h"
#include "tests/windows/winsock_listener.h"

namespace {

using namespace std::chrono_literals;
using windows_test::WinsockListener;

// Every enumeration in this file ORs both flags, so one call lists local printers and connections
// together.
constexpr std::uint32_t kFlags = platform::kPrinterEnumLocal | platform::kPrinterEnumConnections;

// An unset variable gives an empty string, so SetUp sees an empty queue and atoi gives port 0.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

struct Printer {
    std::string name;
    std::string driver;
    std::string port;
};

// Enumeration as the printing code does it: ask for the size, then fill.
std::vector<Printer> list_printers(platform::SpoolerApi& spooler) {
    std::uint32_t needed = 0;
    std::uint32_t returned = 0;
    (void)spooler.enum_printers(kFlags, platform::kPrinterInfoLevel2, {}, needed, returned);
    std::vector<Printer> printers;
    // A needed of zero leaves nothing to fetch, so the list comes back empty.
    if (needed == 0) return printers;
    // The storage is typed as records so the bytes are aligned for them. The +1 rounds up: with
    // needed 250 and 96-byte records it holds 3 records, or 288 bytes.
    std::vector<platform::SpoolerPrinterRecord> storage(needed / sizeof(platform::SpoolerPrinterRecord) + 1);
    // The span is exactly needed bytes long, matching the size the first call asked for.
    const std::span<std::byte> buffer(reinterpret_cast<std::byte*>(storage.data()), needed);
    EXPECT_TRUE(spooler.enum_printers(kFlags, platform::kPrinterInfoLevel2, buffer, needed, returned))
        << platform::spooler_error_text(spooler.last_error());
    for (const auto& record : platform::printer_records_in(buffer, returned)) {
        // A null string field becomes an empty string.
        const auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
        printers.push_back({text(record.name), text(record.driver), text(record.port)});
    }
    return printers;
}

class SpoolerEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        // Without the wrapper script both variables are empty, and these asserts stop the test
        // before any spooler call.
        ASSERT_FALSE(queue_.empty()) << "run through tests/windows/with-cupsd.sh";
        ASSERT_NE(printer_port_, 0);
    }

    // Enumerates again on every call and compares names exactly, letter case included.
    std::optional<Printer> find(const std::string& name) {
        for (Printer& printer : list_printers(*spooler_)) {
            if (printer.name == name) return printer;
        }
        return std::nullopt;
    }

    const std::string queue_ = environment("ZP_SPOOLER_QUEUE");
    const std::uint16_t printer_port_ =
        static_cast<std::uint16_t>(std::atoi(environment("ZP_SPOOLER_PRINTER_PORT").c_str()));
    std::unique_ptr<platform::SpoolerApi> spooler_ = platform::make_system_spooler();
};

TEST_F(SpoolerEndToEnd, ListsTheQueueWithItsSpoolerPort) {
    const std::optional<Printer> printer = find(queue_);
    ASSERT_TRUE(printer.has_value()) << queue_ << " is not listed";
    EXPECT_EQ(printer->port, "CUPS:" + queue_);
    // Presence is exact: another letter case is another name.
    std::string upper = queue_;
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(find(upper).has_value());
}

TEST_F(SpoolerEndToEnd, RawDocumentReachesThePrinterByteForByte) {
    WinsockListener printer(WinsockListener::Mode::Record, printer_port_);
    ASSERT_TRUE(printer.ready());
    // The data holds a zero byte, CR, LF, 0xFF and a two-byte UTF-8 sequence, so any conversion or
    // cut along the path would change what arrives.
    std::vector<std::uint8_t> data = {0x1B, 0x40, 'C', 'a', 'f', 0xC3, 0xA9, '\n', 0x00, '\r', 0xFF};
    // i*7 wraps modulo 256; for example i=37 gives 259, stored as 3. Together with the 11 leading
    // and 3 trailing bytes, the document is 4110 bytes.
    for (int i = 0; i < 4096; ++i) data.push_back(static_cast<std::uint8_t>(i * 7));
    data.insert(data.end(), {0x1D, 0x56, 0x00});

    // Starting at kNoPrinter makes a handle that open_printer never set easy to tell apart.
    platform::SpoolerHandle handle = platform::kNoPrinter;
    ASSERT_TRUE(spooler_->open_printer(queue_, handle))
        << platform::spooler_error_text(spooler_->last_error());
    const platform::SpoolerDocInfo info{"Zelpo Parvel Ticket", std::nullopt, "RAW"};
    // A zero return means the document was not started.
    EXPECT_NE(spooler_->start_doc_printer(handle, platform::kDocInfoLevel1, info), 0u)
        << platform::spooler_error_text(spooler_->last_error());
    EXPECT_TRUE(spooler_->start_page_printer(handle));
    std::uint32_t written = 0;
    EXPECT_TRUE(
        spooler_->write_printer(handle, data.data(), static_cast<std::uint32_t>(data.size()), written))
        << platform::spooler_error_text(spooler_->last_error());
    // A single write must carry all 4110 bytes.
    EXPECT_EQ(written, data.size());
    // The calls end in the reverse of their starting order: page, then document, then the handle.
    EXPECT_TRUE(spooler_->end_page_printer(handle));
    EXPECT_TRUE(spooler_->end_doc_printer(handle));
    EXPECT_TRUE(spooler_->close_printer(handle));

    // The scheduler's socket backend delivers the job on its own time.
    ASSERT_TRUE(printer.wait_for_closed_connections(1, 60s)) << "the job never reached the printer";
    const auto connections = printer.connections();
    EXPECT_TRUE(connections.front().bytes == data)
        << "received " << connections.front().bytes.size() << " of " << data.size() << " bytes";
}

TEST_F(SpoolerEndToEnd, BufferTooSmallFailsAndTellsTheSize) {
    std::uint32_t needed = 0;
    std::uint32_t returned = 0;
    EXPECT_FALSE(spooler_->enum_printers(kFlags, platform::kPrinterInfoLevel2, {}, needed, returned));
    // A size above one record keeps storage from being empty.
    ASSERT_GT(needed, sizeof(platform::SpoolerPrinterRecord));
    std::vector<platform::SpoolerPrinterRecord> storage(needed / sizeof(platform::SpoolerPrinterRecord));
    // The buffer is one byte shorter than the size the spooler asked for.
    const std::span<std::byte> short_buffer(reinterpret_cast<std::byte*>(storage.data()), needed - 1);
    std::uint32_t needed_again = 0;
    EXPECT_FALSE(
        spooler_->enum_printers(kFlags, platform::kPrinterInfoLevel2, short_buffer, needed_again, returned));
    // The failing call must report the same size again, return no records and set error 122.
    EXPECT_EQ(needed_again, needed);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(spooler_->last_error().code, 122);  // ERROR_INSUFFICIENT_BUFFER
}

struct UnknownName {
    const char* label;
    std::string name;
};

// Deriving from the fixture makes its SetUp checks and spooler_ apply to every parameter.
class SpoolerUnknownName : public SpoolerEndToEnd, public testing::WithParamInterface<UnknownName> {};

TEST_P(SpoolerUnknownName, IsAnInvalidPrinterName) {
    platform::SpoolerHandle handle = platform::kNoPrinter;
    ASSERT_FALSE(spooler_->open_printer(GetParam().name, handle));
    // A failed open must leave the handle as it was.
    EXPECT_EQ(handle, platform::kNoPrinter);
    const platform::SpoolerError error = spooler_->last_error();
    EXPECT_EQ(error.code, 1801);
    EXPECT_EQ(platform::spooler_error_text(error), "Invalid printer name. (os error 1801)");
}

// The second is the queue's own name with more after a zero, which the
// spooler alone would cut to the queue's name.
INSTANTIATE_TEST_SUITE_P(Names, SpoolerUnknownName,
                         testing::Values(UnknownName{"unknown", "zp-no-such-printer"},
                                         UnknownName{"zero_inside", environment("ZP_SPOOLER_QUEUE") +
                                                                        std::string(1, '\0') + "x"}),
                         [](const testing::TestParamInfo<UnknownName>& param_info) {
                             // The label ends the test's name, for example
                             // Names/SpoolerUnknownName.IsAnInvalidPrinterName/zero_inside.
                             return std::string(param_info.param.label);
                         });

}  // namespace
