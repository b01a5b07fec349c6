/*
 * Tests print_ticket, print_raw and test_printer against FakePrinting, a set of scripted services.
 * The fake logs each transport call as a line of text, keeps the last bytes sent, and returns
 * outcomes the test sets in advance. The print_ticket table checks which transport each type and
 * id combination picks, the exact answer text, and that invalid input reaches no transport. The
 * print_raw tests cover logo insertion, a failed logo turned into a warning, an empty logo
 * address, and a fetch that happens before the target is judged. The test_printer test checks the
 * answer for each type.
 */
#include "printing/printing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Scripted transports that record what the bodies asked for, in order.
struct FakePrinting {
    // One entry per service call, in call order. Tests compare the whole vector, so any unexpected
    // extra call fails them.
    std::vector<std::string> calls;
    // Overwritten by every send, so it holds the last stream handed to a transport.
    Bytes sent;
    // Returned by every send and check lambda, so one assignment makes all transports succeed or
    // fail alike.
    core::Result<void> transport_outcome = core::success();
    // Returned by list_usb_printers and also by list_windows_printers.
    core::Result<std::vector<printing::records::PrinterInfo>> usb_list =
        std::vector<printing::records::PrinterInfo>{};
    // Two marker bytes that a successful fetch hands back, so a test can spot where print_raw
    // spliced them in.
    core::Result<Bytes> logo = Bytes{0xAA, 0xBB};
    // Warning lines are appended with no separator added here, so expected text includes whatever
    // newline the code under test writes.
    std::string warnings;

    // The lambdas capture this, so the fake must outlive the services it returns; each test keeps
    // it as a local alive across the call.
    printing::PrintingServices services() {
        printing::PrintingServices s;
        s.send_network = [this](std::string_view address, std::uint16_t port,
                                printing::PrintingServices::Bytes data) {
            // Ports and USB ids are logged in decimal, so 0x04b8 appears as 1208.
            calls.push_back("send_network " + std::string(address) + " " + std::to_string(port));
            sent.assign(data.begin(), data.end());
            return transport_outcome;
        };
        s.check_network_printer = [this](std::string_view address, std::uint16_t port) {
            calls.push_back("check_network " + std::string(address) + " " + std::to_string(port));
            return transport_outcome;
        };
        s.send_windows_raw = [this](std::string_view name, printing::PrintingServices::Bytes data) {
            calls.push_back("send_windows [" + std::string(name) + "]");
            sent.assign(data.begin(), data.end());
            return transport_outcome;
        };
        s.check_windows_printer = [this](std::string_view name) {
            calls.push_back("check_windows [" + std::string(name) + "]");
            return transport_outcome;
        };
        s.send_usb = [this](std::uint16_t vendor, std::uint16_t product,
                            printing::PrintingServices::Bytes data) {
            calls.push_back("send_usb " + std::to_string(vendor) + " " + std::to_string(product));
            sent.assign(data.begin(), data.end());
            return transport_outcome;
        };
        s.list_usb_printers = [this] {
            calls.push_back("list_usb");
            return usb_list;
        };
        s.list_windows_printers = [this] {
            calls.push_back("list_windows");
            return usb_list;
        };
        s.fetch_logo_raster = [this](std::string_view url, std::uint32_t width) {
            calls.push_back("fetch_logo " + std::string(url) + " " + std::to_string(width));
            return logo;
        };
        s.warn = [this](std::string_view line) { warnings += line; };
        return s;
    }
};

// The type goes through PrinterType::parse, so the text reaches the print functions exactly as
// given, unknown words included.
printing::PrinterTarget target(std::string type, std::string address, std::uint16_t port,
                               printing::UsbIds usb = {}) {
    return {printing::PrinterType::parse(std::move(type)), std::move(address), port, usb};
}

struct TextCase {
    const char* name;
    const char* printer_type;
    const char* address;
    std::uint16_t port;
    std::optional<std::uint16_t> vendor;
    std::optional<std::uint16_t> product;
    bool ok;
    const char* text;
    const char* call;  // the one transport call expected, or "" for none
};

class PrintTicketTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(PrintTicketTexts, ChoosesTheTransportAndAnswers) {
    const TextCase& c = GetParam();
    FakePrinting fake;
    const std::vector<printing::ticket::TicketLine> lines{{"A", std::nullopt, std::nullopt, std::nullopt}};
    // The optional vendor and product become the UsbIds, so a missing id is an empty optional, not
    // zero.
    const auto result = printing::print_ticket(
        fake.services(), target(c.printer_type, c.address, c.port, {c.vendor, c.product}), lines);
    ASSERT_EQ(result.ok(), c.ok);
    EXPECT_EQ(result.ok() ? result.value() : result.error(), c.text);
    // An empty call field means no transport may be touched at all.
    EXPECT_EQ(fake.calls,
              std::string(c.call).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
}

// USB ids print as four lower-case hex digits, so 25 and 1 give 0019:0001. A missing vendor is
// reported before a missing product, so the product-only row still asks for vendor_id. Windows
// names keep their blanks, and only the exact lower-case type word is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, PrintTicketTexts,
    ::testing::Values(
        TextCase{"network",
                 "network",
                 "127.0.0.1",
                 9100,
                 {},
                 {},
                 true,
                 "Ticket enviado a 127.0.0.1:9100",
                 "send_network 127.0.0.1 9100"},
        TextCase{"usb", "usb", "", 0, 0x04b8, 0x0202, true, "Ticket enviado a USB 04b8:0202",
                 "send_usb 1208 514"},
        TextCase{"usb_small_ids", "usb", "", 0, 25, 1, true, "Ticket enviado a USB 0019:0001",
                 "send_usb 25 1"},
        TextCase{"usb_no_ids", "usb", "", 0, {}, {}, false, "vendor_id requerido para impresion USB", ""},
        TextCase{"usb_vendor_only",
                 "usb",
                 "",
                 0,
                 0x04b8,
                 {},
                 false,
                 "product_id requerido para impresion USB",
                 ""},
        TextCase{
            "usb_product_only", "usb", "", 0, {}, 7, false, "vendor_id requerido para impresion USB", ""},
        TextCase{"windows_blanks_kept",
                 "windows",
                 "  Caja 1 ",
                 0,
                 {},
                 {},
                 true,
                 "Ticket enviado a impresora Windows '  Caja 1 '",
                 "send_windows [  Caja 1 ]"},
        TextCase{"upper_case_type", "USB", "", 0, 1, 2, false,
                 "Tipo desconocido: 'USB'. Usa 'network', 'usb' o 'windows'", ""},
        TextCase{"capitalised",
                 "Network",
                 "127.0.0.1",
                 9100,
                 {},
                 {},
                 false,
                 "Tipo desconocido: 'Network'. Usa 'network', 'usb' o 'windows'",
                 ""},
        TextCase{"padded",
                 " network",
                 "127.0.0.1",
                 9100,
                 {},
                 {},
                 false,
                 "Tipo desconocido: ' network'. Usa 'network', 'usb' o 'windows'",
                 ""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PrintTicket, SendsTheTicketBytesAndPassesTransportErrorsOnUnchanged) {
    FakePrinting fake;
    // The transport's error must come back verbatim, with no extra prefix.
    fake.transport_outcome =
        core::make_error("No se pudo conectar a 127.0.0.1:9: Connection refused (os error 111)");
    const auto result = printing::print_ticket(fake.services(), target("network", "127.0.0.1", 9), {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "No se pudo conectar a 127.0.0.1:9: Connection refused (os error 111)");
    // An empty ticket is the 17-byte frame.
    EXPECT_EQ(fake.sent, (Bytes{0x1B, 0x40, 0x1B, 0x45, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x61, 0x00, 0x0A, 0x0A,
                                0x0A, 0x1D, 0x56, 0x00}));
}

TEST(PrintRaw, InsertsTheLogoAfterTheFirstInitialiseAndCountsIt) {
    FakePrinting fake;
    // The stream starts with 0x1B 0x40, so the logo lands right after that pair and before 0x41.
    // The count in the answer is the length after insertion: 3 + 2 = 5.
    const auto result =
        printing::print_raw(fake.services(), target("network", "127.0.0.1", 9100), Bytes{0x1B, 0x40, 0x41},
                            std::string("http://127.0.0.1:1/logo.png"), {});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), "Impreso (5 bytes) en 127.0.0.1:9100");
    EXPECT_EQ(fake.sent, (Bytes{0x1B, 0x40, 0xAA, 0xBB, 0x41}));
    // With no width given the fetch asks for 384; the next test passes 200 and the fetch sees 200.
    EXPECT_EQ(fake.calls.front(), "fetch_logo http://127.0.0.1:1/logo.png 384");
    EXPECT_TRUE(fake.warnings.empty());
}

TEST(PrintRaw, AFailedLogoIsAWarningAndTheDataPrintsAlone) {
    FakePrinting fake;
    fake.logo = core::make_error("Error descargando logo desde 'x': boom");
    const auto result = printing::print_raw(fake.services(), target("windows", "Caja", 0), Bytes{1, 2, 3},
                                            std::string("x"), 200u);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), "Impreso (3 bytes) en impresora Windows 'Caja'");
    EXPECT_EQ(fake.sent, (Bytes{1, 2, 3}));
    // The warning is a fixed prefix, the fetch's error text and a newline, and the data is still
    // sent unchanged.
    EXPECT_EQ(fake.warnings, "Warning: logo omitido: Error descargando logo desde 'x': boom\n");
    EXPECT_EQ(fake.calls.front(), "fetch_logo x 200");
}

TEST(PrintRaw, AnEmptyLogoAddressDownloadsNothing) {
    FakePrinting fake;
    // An empty logo address skips fetch_logo entirely, so the send is the only call.
    const auto result = printing::print_raw(fake.services(), target("usb", "", 0, {0x04b8, 0x0e15}), Bytes{9},
                                            std::string(), {});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), "Impreso (1 bytes) en USB 04b8:0e15");
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"send_usb 1208 3605"}));
    EXPECT_TRUE(fake.warnings.empty());
}

TEST(PrintRaw, TheLogoIsFetchedEvenWhenTheTypeOrIdsAreWrong) {
    // A bad type and a USB target with no vendor both fail, yet the fetch is the single logged
    // call. The logo is fetched before the target is judged, and no transport is reached.
    for (const auto& [type, vendor] :
         {std::pair<const char*, std::optional<std::uint16_t>>{"lpt", 1}, {"usb", {}}}) {
        FakePrinting fake;
        const auto result = printing::print_raw(fake.services(), target(type, "", 0, {vendor, {}}), Bytes{},
                                                std::string("http://l/x.png"), {});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(fake.calls, (std::vector<std::string>{"fetch_logo http://l/x.png 384"})) << type;
    }
}

TEST(TestPrinter, AnswersPerType) {
    FakePrinting fake;
    // For a network target the check connects, and the answer quotes address:port.
    EXPECT_EQ(printing::test_printer(fake.services(), target("network", "10.0.0.5", 9100)).value(),
              "Impresora alcanzable en 10.0.0.5:9100");
    EXPECT_EQ(printing::test_printer(fake.services(), target("windows", " Caja ", 0)).value(),
              "Impresora Windows encontrada:  Caja ");
    // Unknown types get the short text here, without the list of valid words that print_ticket
    // adds.
    EXPECT_EQ(printing::test_printer(fake.services(), target("lpt", "", 0)).error(),
              "Tipo desconocido: 'lpt'");
    // With the default empty list a USB test fails: test_printer lists USB printers rather than
    // using the target's ids.
    EXPECT_EQ(printing::test_printer(fake.services(), target("usb", "", 0)).error(),
              "No se encontraron impresoras USB conectadas");
    fake.usb_list =
        std::vector<printing::records::PrinterInfo>{printing::records::PrinterInfo{"usb", "", 0, 1, 2, "P"}};
    // One listed entry gives a count of 1.
    EXPECT_EQ(printing::test_printer(fake.services(), target("usb", "", 0)).value(),
              "1 impresora(s) USB detectada(s)");
    // A failed listing is passed on as its own error text.
    fake.usb_list = core::make_error("Error inicializando USB: Other error");
    EXPECT_EQ(printing::test_printer(fake.services(), target("usb", "", 0)).error(),
              "Error inicializando USB: Other error");
}

}  // namespace
