// The printing commands end to end: a page of the kiosk origin calls them
// through the command channel of the real client, which prints to loopback
// printers (plain TCP, and the queues of a private CUPS scheduler), fetches a
// logo from a loopback web server and lists the USB and spooler printers.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/cups_test_daemon.h"
#include "tests/support/e2e_ceiling.h"
#include "tests/support/e2e_client.h"
#include "tests/support/e2e_site.h"
#include "tests/support/http_test_server.h"
#include "tests/support/loopback_listener.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using zp_test::LoopbackListener;
using zp_test::rejected;
using zp_test::resolved;

constexpr auto kCloseTimeout = zp_test::kE2eCeiling;     // a printer connection closed after the answer
constexpr auto kDeliveryTimeout = zp_test::kE2eCeiling;  // a spooler job reaching its printer

const std::string kTicketQueue = "ZpE2eTicket";
const std::string kKitchenQueue = "ZpE2eKitchen";

std::string device_uri(const LoopbackListener& printer) {
    return "socket://127.0.0.1:" + std::to_string(printer.port());
}

// One client for the whole suite, with everything it prints to; its kiosk
// page is an agent that makes the test's calls.
struct Environment {
    std::unique_ptr<zp_test::E2eSite> kiosk;
    std::unique_ptr<LoopbackListener> ticket_queue_printer;
    std::unique_ptr<LoopbackListener> kitchen_queue_printer;
    std::unique_ptr<test_support::CupsTestDaemon> cups;
    std::string cups_missing;                    // why the spooler tests cannot run here
    std::string error;                           // why nothing can run
    std::unique_ptr<zp_test::E2eClient> client;  // last: stopped first

    // Starts the kiosk site, the scheduler and its printers, then the client.
    void start();
};

class PrintingEndToEnd : public testing::Test {
protected:
    static void SetUpTestSuite() {
        env_ = new Environment();
        env_->start();
    }
    static void TearDownTestSuite() {
        delete env_;
        env_ = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(env_->error.empty()) << env_->error; }
    // A printing call must never take the client down.
    void TearDown() override {
        if (env_->client) {
            EXPECT_TRUE(env_->client->running()) << env_->client->output();
        }
    }

    static zp_test::PageOutcome invoke(const std::string& command, const Json& args = Json::object()) {
        return env_->kiosk->agents().invoke("top", command, args);
    }
    // What the client wrote to its standard streams since `from` (a length of output() taken before).
    static std::string output_since(std::size_t from) { return env_->client->output().substr(from); }
    void skip_without_cups() {
        if (!env_->cups_missing.empty()) GTEST_SKIP() << env_->cups_missing;
    }

    static inline Environment* env_ = nullptr;
};

// The calls' targets and the bytes a printer must get, at the end of the file.
Json network_target(const std::string& address, std::uint16_t port);
Json with(Json base, const Json& more);
// One ticket line as the printer must get it: justification, emphasis and size codes, then the text.
struct PrintedLine {
    std::uint8_t align;
    std::uint8_t bold;
    std::uint8_t size;
    std::string text;
};
// ESC @, per line ESC a / ESC E / GS ! and the text with LF, then the resets, three LF and the cut.
Bytes ticket_stream(const std::vector<PrintedLine>& lines);
// ESC a 1, GS v 0 with bytes per row and rows (little-endian), the raster, LF, ESC a 0.
Bytes logo_block(std::uint16_t bytes_per_row, std::uint16_t rows, const Bytes& raster);
// An 8-bit greyscale PNG of the given rows (all of one width), stored without compression.
std::string grey_png(const std::vector<Bytes>& rows);
Bytes repeat(std::initializer_list<std::uint8_t> pattern, std::size_t times);
Bytes concat(std::initializer_list<Bytes> parts);
// The bytes as spaced hex pairs, so that a failed comparison shows where they part.
std::string hex(const Bytes& bytes);

// Object and array lines, every option, UTF-8 text, an empty line and ignored extra members.
TEST_F(PrintingEndToEnd, PrintTicketSendsTheTicketBytesToANetworkPrinter) {
    LoopbackListener printer(LoopbackListener::Mode::Record);
    const Json lines = Json::parse(R"([
        {"text": "Zelpo Parvel", "align": "center", "bold": true, "double_height": true},
        ["Caf\u00e9 con leche", "right", null, false],
        {"text": "Total 3,50", "align": "Center", "bold": false, "size": 2},
        {"text": ""}
    ])");

    const auto answer =
        invoke("print_ticket", with(network_target("127.0.0.1", printer.port()), {{"lines", lines}}));

    EXPECT_EQ(answer, resolved("Ticket enviado a 127.0.0.1:" + std::to_string(printer.port())));
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kCloseTimeout));
    EXPECT_EQ(printer.connections().size(), 1u);
    EXPECT_EQ(hex(printer.received()), hex(ticket_stream({
                                           {1, 1, 0x10, "Zelpo Parvel"},
                                           {2, 0, 0x00, "Caf\xC3\xA9 con leche"},
                                           {0, 0, 0x00, "Total 3,50"},
                                           {0, 0, 0x00, ""},
                                       })));
}

// 16 by 3 pixels, no wider than the default 384 dots: neither reduced nor
// stretched, so each pixel is one dot. Dark pixels (grey below 128) print;
// row 1 alternates grey 127 and 128 to pin the threshold.
const std::vector<Bytes> kLogoRows = {
    concat({Bytes(8, 0), Bytes(8, 255)}),
    repeat({127, 128}, 8),
    concat({Bytes(4, 255), Bytes(8, 0), Bytes(4, 255)}),
};
const Bytes kLogoRaster = {0xFF, 0x00, 0xAA, 0xAA, 0x0F, 0xF0};

TEST_F(PrintingEndToEnd, PrintRawPutsTheDownloadedLogoAfterTheFirstInitialise) {
    LoopbackListener printer(LoopbackListener::Mode::Record);
    // Two ESC @, and the extreme byte values.
    const Bytes data = {0x1B, 0x40, 'H', 'o', 'l', 'a', 0x00, 0xFF, 0x0A, 0x1B, 0x40, 0x1D, 0x56, 0x00};
    const zp_test::HttpTestServer logo_server([](const zp_test::HttpRequest& request) {
        if (request.path() == "/logo.png") return zp_test::HttpResponse::ok(grey_png(kLogoRows), "image/png");
        return zp_test::HttpResponse::not_found_html();
    });
    const std::string logo_url = logo_server.url("/logo.png");
    const Bytes block = logo_block(2, 3, kLogoRaster);  // 16 dots = 2 bytes per row, 3 rows
    const std::size_t output_before = env_->client->output().size();

    const auto answer = invoke("print_raw", with(network_target("127.0.0.1", printer.port()),
                                                 {{"data", data}, {"logoUrl", logo_url}}));

    const std::size_t n = data.size() + block.size();
    EXPECT_EQ(answer, resolved("Impreso (" + std::to_string(n) +
                               " bytes) en 127.0.0.1:" + std::to_string(printer.port())));
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kCloseTimeout));
    const Bytes expected =
        concat({Bytes(data.begin(), data.begin() + 2), block, Bytes(data.begin() + 2, data.end())});
    EXPECT_EQ(hex(printer.received()), hex(expected));

    const auto requests = logo_server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/logo.png");
    EXPECT_EQ(output_since(output_before).find("logo omitido"), std::string::npos)
        << output_since(output_before);
}

TEST_F(PrintingEndToEnd, PrintRawWithALogoThatCannotBeFetchedPrintsTheDataAloneAndWarns) {
    LoopbackListener printer(LoopbackListener::Mode::Record);
    const Bytes data = {0x1B, 0x40, 'S', 'i', 'n', ' ', 'l', 'o', 'g', 'o', 0x0A};
    const std::string logo_url =
        "http://127.0.0.1:" + std::to_string(zp_test::unused_loopback_port()) + "/logo.png";
    const std::size_t output_before = env_->client->output().size();

    const auto answer = invoke("print_raw", with(network_target("127.0.0.1", printer.port()),
                                                 {{"data", data}, {"logoUrl", logo_url}}));

    EXPECT_EQ(answer, resolved("Impreso (" + std::to_string(data.size()) +
                               " bytes) en 127.0.0.1:" + std::to_string(printer.port())));
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kCloseTimeout));
    EXPECT_EQ(hex(printer.received()), hex(data));

    // One whole line on the standard error stream, with the download error's own reason.
    const std::string output = output_since(output_before);
    const std::string prefix = "Warning: logo omitido: Error descargando logo desde '" + logo_url + "': ";
    const std::size_t start = output.find(prefix);
    ASSERT_NE(start, std::string::npos) << output;
    EXPECT_TRUE(start == 0 || output[start - 1] == '\n') << output;
    const std::size_t end = output.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the warning does not end its line: " << output;
    EXPECT_GT(end, start + prefix.size()) << "the warning gives no reason: " << output;
    EXPECT_EQ(output.find("logo omitido", end), std::string::npos) << output;
}

TEST_F(PrintingEndToEnd, TestPrinterTellsAReachableNetworkPrinterFromARefusingPort) {
    LoopbackListener printer(LoopbackListener::Mode::Record);
    const std::uint16_t closed = zp_test::unused_loopback_port();

    EXPECT_EQ(invoke("test_printer", network_target("127.0.0.1", printer.port())),
              resolved("Impresora alcanzable en 127.0.0.1:" + std::to_string(printer.port())));
    EXPECT_EQ(invoke("test_printer", network_target("127.0.0.1", closed)),
              rejected("No se pudo conectar a 127.0.0.1:" + std::to_string(closed) +
                       ": Connection refused (os error 111)"));

    // The check connects and sends nothing.
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kCloseTimeout));
    EXPECT_EQ(printer.connections().size(), 1u);
    EXPECT_EQ(printer.received_count(), 0u);
}

TEST_F(PrintingEndToEnd, ListUsbPrintersIsEmptyWithoutUsbPrinters) {
    EXPECT_EQ(invoke("list_usb_printers_cmd"), resolved(Json::array()));
    EXPECT_EQ(invoke("test_printer", {{"printerType", "usb"}, {"address", ""}, {"port", 0}}),
              rejected("No se encontraron impresoras USB conectadas"));
}

TEST_F(PrintingEndToEnd, ListWindowsPrintersAnswersTheSpoolerQueues) {
    skip_without_cups();
    const auto entry = [](const std::string& queue, const LoopbackListener& printer) {
        return Json{
            {"kind", "windows"}, {"address", queue},
            {"port", 0},         {"vendor_id", 0},
            {"product_id", 0},   {"description", "Local Raw Printer \xC2\xB7 " + device_uri(printer)}};
    };

    // The scheduler gives its queues sorted by name.
    EXPECT_EQ(invoke("list_windows_printers_cmd"),
              resolved(Json::array({entry(kKitchenQueue, *env_->kitchen_queue_printer),
                                    entry(kTicketQueue, *env_->ticket_queue_printer)})));
}

TEST_F(PrintingEndToEnd, PrintTicketToASpoolerQueueReachesItsPrinter) {
    skip_without_cups();
    const Json target = {{"printerType", "windows"}, {"address", kTicketQueue}, {"port", 0}};
    const Json lines =
        Json::parse(R"([{"text": "Mesa 4", "bold": true}, ["2 x Caf\u00e9", null, null, true]])");

    EXPECT_EQ(invoke("test_printer", target), resolved("Impresora Windows encontrada: " + kTicketQueue));
    const auto answer = invoke("print_ticket", with(target, {{"lines", lines}}));

    EXPECT_EQ(answer, resolved("Ticket enviado a impresora Windows '" + kTicketQueue + "'"));
    LoopbackListener& printer = *env_->ticket_queue_printer;
    ASSERT_TRUE(printer.wait_for_closed_connections(1, kDeliveryTimeout)) << env_->cups->log();
    EXPECT_EQ(hex(printer.received()),
              hex(ticket_stream({{0, 1, 0x00, "Mesa 4"}, {0, 0, 0x10, "2 x Caf\xC3\xA9"}})));
    EXPECT_EQ(env_->kitchen_queue_printer->connections().size(), 0u);
}

// The argument decoder refuses the call before the body runs: nothing reaches the printer.
TEST_F(PrintingEndToEnd, ArgumentErrorsRejectTheCallWithoutPrinting) {
    LoopbackListener printer(LoopbackListener::Mode::Record);
    const Json target = network_target("127.0.0.1", printer.port());
    struct Case {
        std::string command;
        Json args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"test_printer",
         {{"printerType", "network"}, {"address", "127.0.0.1"}, {"port", "9100"}},
         "invalid args `port` for command `test_printer`: invalid type: string \"9100\", expected u16"},
        {"print_ticket", with(target, {{"lines", Json::parse(R"([{"text": "A"}, {"Text": "B"}])")}}),
         "invalid args `lines` for command `print_ticket`: missing field `text`"},
        {"print_raw", with(target, {{"data", {0x1B, 0x40, 256}}}),
         "invalid args `data` for command `print_raw`: invalid value: integer `256`, expected u8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        EXPECT_EQ(invoke(c.command, c.args), rejected(c.error));
    }
    EXPECT_FALSE(printer.wait_for_connections(1, 500ms));
}

void Environment::start() {
    auto site = zp_test::E2eSite::start(
        ZP_E2E_KIOSK_PORT,
        {{"/", zp_test::E2eResponse::html("<!doctype html><body>" + zp_test::E2eAgents::script())}});
    if (!site.ok()) {
        error = site.error();
        return;
    }
    kiosk = std::move(site).value();
    std::vector<std::pair<std::string, std::string>> environment;
    if (const auto missing = test_support::CupsTestDaemon::missing_program()) {
        cups_missing = "CUPS program not installed: " + *missing;
    } else if (auto started = test_support::CupsTestDaemon::start(); !started.ok()) {
        error = started.error();
        return;
    } else {
        cups = std::move(started).value();
        ticket_queue_printer = std::make_unique<LoopbackListener>(LoopbackListener::Mode::Record);
        kitchen_queue_printer = std::make_unique<LoopbackListener>(LoopbackListener::Mode::Record);
        for (const auto& [queue, printer] : {std::pair{kTicketQueue, ticket_queue_printer.get()},
                                             std::pair{kKitchenQueue, kitchen_queue_printer.get()}}) {
            if (const auto added = cups->add_raw_queue(queue, device_uri(*printer)); !added.ok()) {
                error = added.error() + "\n" + cups->log();
                return;
            }
        }
        // libcups's own variable: the client reads no printing setting of its own.
        environment.emplace_back("CUPS_SERVER", cups->server());
    }
    auto launched = zp_test::E2eClient::launch({ZP_E2E_CLIENT, {}, std::move(environment), {}});
    if (!launched.ok()) {
        error = launched.error();
        return;
    }
    client = std::move(launched).value();
    if (!kiosk->agents().wait_ready("top")) {
        error = "the kiosk page never asked for a call; client output:\n" + client->output();
    }
}

Json network_target(const std::string& address, std::uint16_t port) {
    return Json{{"printerType", "network"}, {"address", address}, {"port", port}};
}

Json with(Json base, const Json& more) {
    base.update(more);
    return base;
}

std::string hex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

void append(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
    out.insert(out.end(), bytes);
}

Bytes ticket_stream(const std::vector<PrintedLine>& lines) {
    Bytes out{0x1B, 0x40};
    for (const PrintedLine& line : lines) {
        append(out, {0x1B, 0x61, line.align, 0x1B, 0x45, line.bold, 0x1D, 0x21, line.size});
        out.insert(out.end(), line.text.begin(), line.text.end());
        out.push_back(0x0A);
    }
    append(out, {0x1B, 0x45, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x61, 0x00, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x00});
    return out;
}

Bytes logo_block(std::uint16_t bytes_per_row, std::uint16_t rows, const Bytes& raster) {
    Bytes out{0x1B, 0x61, 0x01, 0x1D, 0x76, 0x30, 0x00};
    append(out,
           {static_cast<std::uint8_t>(bytes_per_row & 0xFF), static_cast<std::uint8_t>(bytes_per_row >> 8),
            static_cast<std::uint8_t>(rows & 0xFF), static_cast<std::uint8_t>(rows >> 8)});
    out.insert(out.end(), raster.begin(), raster.end());
    append(out, {0x0A, 0x1B, 0x61, 0x00});
    return out;
}

std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t adler32(const std::string& data) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char c : data) {
        a = (a + static_cast<std::uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void put_u32_be(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void put_chunk(std::string& png, const std::string& type, const std::string& data) {
    put_u32_be(png, static_cast<std::uint32_t>(data.size()));
    png += type;
    png += data;
    put_u32_be(png, crc32(type + data));
}

std::string grey_png(const std::vector<Bytes>& rows) {
    std::string raw;  // each row after its filter byte 0 (none)
    for (const Bytes& row : rows) {
        raw += '\0';
        raw.append(row.begin(), row.end());
    }
    std::string zlib = "\x78\x01";
    zlib += '\x01';  // the last block, stored
    const auto length = static_cast<std::uint16_t>(raw.size());
    for (const std::uint16_t field : {length, static_cast<std::uint16_t>(~length)}) {
        zlib += static_cast<char>(field & 0xFF);
        zlib += static_cast<char>(field >> 8);
    }
    zlib += raw;
    put_u32_be(zlib, adler32(raw));

    std::string header;
    put_u32_be(header, static_cast<std::uint32_t>(rows.front().size()));
    put_u32_be(header, static_cast<std::uint32_t>(rows.size()));
    header += std::string("\x08\x00\x00\x00\x00", 5);  // depth 8, grey, deflate, no filter, no interlace

    std::string png = "\x89PNG\r\n\x1A\n";
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib);
    put_chunk(png, "IEND", "");
    return png;
}

Bytes repeat(std::initializer_list<std::uint8_t> pattern, std::size_t times) {
    Bytes out;
    for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), pattern);
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace
