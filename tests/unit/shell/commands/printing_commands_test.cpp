// The printing and listing commands through the dispatcher: argument decoding
// in order, the first failing argument only, and the bodies' answers.
#include <gtest/gtest.h>

#include "brelt/channel/command.h"
#include "brelt/channel/json_text.h"
#include "shell/commands/dispatcher.h"
#include "shell/commands/printing_commands.h"

namespace {

using nlohmann::json;

// Records what reached the transports; the bodies themselves are real.
class RecordingHost final : public shell::commands::CommandHost {
public:
    // Each service lambda records its name in calls, so a test can check which transports ran and
    // in what order. The two senders also copy their bytes into sent, replacing whatever an
    // earlier send left there.
    RecordingHost() {
        services_.send_network = [this](std::string_view address, std::uint16_t port,
                                        printing::PrintingServices::Bytes data) {
            calls.push_back("send_network " + std::string(address) + ":" + std::to_string(port));
            sent.assign(data.begin(), data.end());
            return core::success();
        };
        services_.check_network_printer = [this](std::string_view, std::uint16_t) {
            calls.push_back("check_network");
            return core::success();
        };
        services_.send_windows_raw = [this](std::string_view, printing::PrintingServices::Bytes) {
            calls.push_back("send_windows");
            return core::success();
        };
        services_.check_windows_printer = [this](std::string_view) {
            calls.push_back("check_windows");
            return core::success();
        };
        services_.send_usb = [this](std::uint16_t, std::uint16_t, printing::PrintingServices::Bytes data) {
            calls.push_back("send_usb");
            sent.assign(data.begin(), data.end());
            return core::success();
        };
        // The listings hand back whatever a test stored in usb_printers or windows_printers, so
        // the test chooses between an empty list, some printers or an error.
        services_.list_usb_printers = [this] {
            calls.push_back("list_usb");
            return usb_printers;
        };
        services_.list_windows_printers = [this] {
            calls.push_back("list_windows");
            return windows_printers;
        };
        // The logo fetch records the width it was asked for and always fails; the logo tests near
        // the end show the print still answering ok after this failure.
        services_.fetch_logo_raster = [this](std::string_view,
                                             std::uint32_t width) -> core::Result<std::vector<std::uint8_t>> {
            calls.push_back("fetch_logo " + std::to_string(width));
            return core::make_error("no logo here");
        };
        // Warnings are dropped and nothing here checks them.
        services_.warn = [](std::string_view) {};
    }

    // The non-printing hooks do nothing or answer an error; the storage path is never a success
    // here.
    void exit(int) const override {}
    core::Result<std::filesystem::path> storage_backup_path() const override {
        return core::make_error("unused");
    }
    const printing::PrintingServices& printing_services() const override { return services_; }

    std::vector<std::string> calls;
    std::vector<std::uint8_t> sent;
    // Both listings start as empty lists, and a test may replace either with printers or with an
    // error before calling.
    core::Result<std::vector<printing::records::PrinterInfo>> usb_printers =
        std::vector<printing::records::PrinterInfo>{};
    core::Result<std::vector<printing::records::PrinterInfo>> windows_printers =
        std::vector<printing::records::PrinterInfo>{};

private:
    printing::PrintingServices services_;
};

// "ok {json}" or "error {text}".
std::string call(RecordingHost& host, const std::string& cmd, brelt::channel::InvokeBody body,
                 core::json::WideIntegers wide_integers = {}) {
    // Builds one command call, dispatches it and turns its response into a single line. An ok
    // answer keeps its JSON text, while an error's JSON string is parsed back to its plain text.
    brelt::channel::CommandCall command;
    command.cmd = cmd;
    command.body = std::move(body);
    command.wide_integers = std::move(wide_integers);
    // The placeholder survives if the responder never runs, and the counter catches a responder
    // that is called twice.
    std::string answer = "<unanswered>";
    int answers = 0;
    command.responder = brelt::channel::InvokeResponder([&](brelt::channel::InvokeResponse response) {
        ++answers;
        answer = response.kind == brelt::channel::InvokeResponse::Kind::OkJson
                     ? "ok " + response.json
                     : "error " + json::parse(response.json).get<std::string>();
    });
    // dispatch_command must report the command as known; the command name is streamed on failure
    // to tell the cases apart.
    EXPECT_TRUE(shell::commands::dispatch_command(command, host)) << cmd;
    EXPECT_EQ(answers, 1) << cmd;
    return answer;
}

json network_ticket() {
    return json{
        {"printerType", "network"}, {"address", "127.0.0.1"}, {"port", 9100}, {"lines", json::array()}};
}

// One row of the table: a gtest name, the command, its JSON payload and the exact answer expected.
struct ArgumentCase {
    const char* name;
    const char* cmd;
    json payload;
    const char* answer;
};

class ArgumentErrors : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentErrors, TheFirstFailingArgumentIsReportedAndNothingRuns) {
    RecordingHost host;
    EXPECT_EQ(call(host, GetParam().cmd, GetParam().payload), GetParam().answer);
    // The message is streamed only when the expectation fails, so front() is read only when calls
    // holds something. An empty calls proves that no transport or listing ran.
    EXPECT_TRUE(host.calls.empty()) << host.calls.front();
}

// Returns a copy of base with key set, so calls can nest to change several keys, as some cases
// below do.
json with(json base, const char* key, json value) {
    base[key] = std::move(value);
    return base;
}

// A print_raw payload for the same network target, with data taken as given, even when it is not a
// list.
json raw(json data) {
    return json{
        {"printerType", "network"}, {"address", "127.0.0.1"}, {"port", 9100}, {"data", std::move(data)}};
}

// Each row breaks one argument, and an argument is reported only once every argument before it has
// decoded: an empty object stops at printerType, while lines_missing reaches lines only after a
// valid printerType, address and port. The numbers sit one past their type's range: 70000 is above
// 65535, the largest u16; 256 is one above 255, the largest u8, so [1,256] fails at its second
// element; and 4294967296 is 2^32, one above the largest u32.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentErrors,
    ::testing::Values(
        ArgumentCase{
            "only_first_missing", "print_ticket", json::object(),
            "error invalid args `printerType` for command `print_ticket`: command print_ticket missing "
            "required key printerType"},
        ArgumentCase{
            "payload_not_object", "test_printer", json(7),
            "error invalid args `printerType` for command `test_printer`: command test_printer missing "
            "required key printerType"},
        ArgumentCase{"port_as_string", "test_printer",
                     json{{"printerType", "network"}, {"address", "127.0.0.1"}, {"port", "9100"}},
                     "error invalid args `port` for command `test_printer`: invalid type: string \"9100\", "
                     "expected u16"},
        ArgumentCase{"port_too_big", "test_printer",
                     json{{"printerType", "network"}, {"address", "127.0.0.1"}, {"port", 70000}},
                     "error invalid args `port` for command `test_printer`: invalid value: integer `70000`, "
                     "expected u16"},
        ArgumentCase{"port_negative", "test_printer",
                     json{{"printerType", "network"}, {"address", "127.0.0.1"}, {"port", -1}},
                     "error invalid args `port` for command `test_printer`: invalid value: integer `-1`, "
                     "expected u16"},
        ArgumentCase{
            "vendor_wrong_type", "print_ticket", with(network_ticket(), "vendorId", "04b8"),
            "error invalid args `vendorId` for command `print_ticket`: invalid type: string \"04b8\", "
            "expected u16"},
        ArgumentCase{"line_without_text", "print_ticket",
                     with(network_ticket(), "lines", json::array({json{{"bold", true}}})),
                     "error invalid args `lines` for command `print_ticket`: missing field `text`"},
        ArgumentCase{"lines_not_a_list", "print_ticket", with(network_ticket(), "lines", "A"),
                     "error invalid args `lines` for command `print_ticket`: invalid type: string \"A\", "
                     "expected a sequence"},
        // The type is the body's to judge: an unknown one does not stop the decoding.
        ArgumentCase{"unknown_type_then_bad_lines", "print_ticket",
                     with(with(network_ticket(), "printerType", "lpt"), "lines", "A"),
                     "error invalid args `lines` for command `print_ticket`: invalid type: string \"A\", "
                     "expected a sequence"},
        ArgumentCase{"lines_missing", "print_ticket",
                     json{{"printerType", "network"}, {"address", "127.0.0.1"}, {"port", 9100}},
                     "error invalid args `lines` for command `print_ticket`: command print_ticket missing "
                     "required key lines"},
        ArgumentCase{
            "data_256", "print_raw", raw(json::array({1, 256})),
            "error invalid args `data` for command `print_raw`: invalid value: integer `256`, expected u8"},
        ArgumentCase{
            "data_negative", "print_raw", raw(json::array({-1})),
            "error invalid args `data` for command `print_raw`: invalid value: integer `-1`, expected u8"},
        ArgumentCase{"data_fraction", "print_raw", raw(json::array({1.5})),
                     "error invalid args `data` for command `print_raw`: invalid type: floating point `1.5`, "
                     "expected u8"},
        ArgumentCase{
            "data_null", "print_raw", raw(nullptr),
            "error invalid args `data` for command `print_raw`: invalid type: null, expected a sequence"},
        ArgumentCase{"logo_width_too_big", "print_raw",
                     with(with(raw(json::array()), "logoUrl", "http://127.0.0.1:1/l.png"), "logoMaxWidthPx",
                          4294967296ULL),
                     "error invalid args `logoMaxWidthPx` for command `print_raw`: invalid value: integer "
                     "`4294967296`, expected u32"},
        ArgumentCase{
            "logo_url_number", "print_raw", with(raw(json::array()), "logoUrl", 5),
            "error invalid args `logoUrl` for command `print_raw`: invalid type: integer `5`, expected "
            "a string"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// The payload as the channel reads a page's text.
std::string call_with_text(RecordingHost& host, const std::string& cmd, std::string_view payload) {
    // Parses the text as the channel would, with its depth limit, and passes on the wide integers
    // it found so an error can quote them as written. A text that fails to parse returns an answer
    // that no case expects.
    auto parsed = brelt::channel::parse_json(payload, brelt::channel::kMaxPayloadDepth);
    if (!parsed) return "unreadable " + parsed.error();
    return call(host, cmd, std::move(parsed->value), std::move(parsed->wide_integers));
}

// Each payload carries an integer too large for 64 bits at a different depth: a top-level port, an
// element of data, and an element nested inside lines. 18446744073709551616 is 2^64, one past the
// largest unsigned 64-bit value, and 36893488147419103232 is 2^65.
TEST(PrintingCommands, IntegersBeyond64BitsAreNamedAsWrittenWhereverTheyAre) {
    const std::string target = R"("printerType":"network","address":"127.0.0.1")";
    struct TextCase {
        const char* cmd;
        std::string payload;
        const char* answer;
    };
    // In the third case the second line is an array, and its first element sits where the text
    // string is expected, hence the answer expects a string.
    const TextCase cases[] = {
        {"test_printer", "{" + target + R"(,"port":18446744073709551616})",
         "error invalid args `port` for command `test_printer`: invalid value: integer "
         "`18446744073709551616`, expected u16"},
        {"print_raw", "{" + target + R"(,"port":9100,"data":[1,-18446744073709551616]})",
         "error invalid args `data` for command `print_raw`: invalid value: integer "
         "`-18446744073709551616`, expected u8"},
        {"print_ticket", "{" + target + R"(,"port":9100,"lines":[{"text":"a"},[36893488147419103232]]})",
         "error invalid args `lines` for command `print_ticket`: invalid type: integer "
         "`36893488147419103232`, expected a string"},
        // Written with an exponent, a number stays a floating-point one.
        {"print_ticket", "{" + target + R"(,"port":9100,"lines":[{"text":"a","bold":1e19}]})",
         "error invalid args `lines` for command `print_ticket`: invalid type: floating point `1e+19`, "
         "expected a boolean"},
    };
    // A fresh host for each case keeps calls empty unless that case's body ran.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.payload);
        RecordingHost host;
        EXPECT_EQ(call_with_text(host, c.cmd, c.payload), c.answer);
        EXPECT_TRUE(host.calls.empty());
    }
}

// A bytes body has no keys, so decoding stops at printerType with a message of its own.
TEST(PrintingCommands, BytesPayloadFailsOnTheFirstArgument) {
    RecordingHost host;
    EXPECT_EQ(
        call(host, "print_raw", std::vector<std::uint8_t>{1, 2}),
        "error invalid args `printerType` for command `print_raw`: command print_raw expected a value for "
        "key printerType but the IPC call used a bytes payload");
}

// An absent id and an explicit null id both decode as no id, so both payloads reach the network
// send.
TEST(PrintingCommands, NullOrAbsentIdsReachTheBody) {
    RecordingHost host;
    for (const json& ids : {json::object(), json{{"vendorId", nullptr}, {"productId", nullptr}}}) {
        json payload = network_ticket();
        payload.update(ids);
        EXPECT_EQ(call(host, "print_ticket", payload), "ok \"Ticket enviado a 127.0.0.1:9100\"");
    }
    // Both tickets went to the network sender, and no other transport ran.
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"send_network 127.0.0.1:9100", "send_network 127.0.0.1:9100"}));
    // sent holds only the second ticket, since each send replaces it; a ticket with no lines still
    // encodes to 17 bytes.
    EXPECT_EQ(host.sent.size(), 17u);
}

// vendorId 1208 alone is refused by the body for USB. Once productId 514 is added, the answer
// shows both ids as four hex digits: 1208 = 0x04b8 and 514 = 0x0202.
TEST(PrintingCommands, UsbPrintWithAVendorIdAloneNeedsTheProductId) {
    RecordingHost host;
    json payload = network_ticket();
    payload["printerType"] = "usb";
    payload["vendorId"] = 1208;
    EXPECT_EQ(call(host, "print_ticket", payload), "error product_id requerido para impresion USB");
    payload["productId"] = 514;
    EXPECT_EQ(call(host, "print_ticket", payload), "ok \"Ticket enviado a USB 04b8:0202\"");
}

// The bytes 27, 64, 0 and 255 reach the sender as given, including a zero and the largest u8. An
// empty data list is still sent and reported as 0 bytes.
TEST(PrintingCommands, RawDataArrivesUnchangedAndAnEmptyListPrints) {
    RecordingHost host;
    EXPECT_EQ(call(host, "print_raw", raw(json::array({27, 64, 0, 255}))),
              "ok \"Impreso (4 bytes) en 127.0.0.1:9100\"");
    EXPECT_EQ(host.sent, (std::vector<std::uint8_t>{27, 64, 0, 255}));
    EXPECT_EQ(call(host, "print_raw", raw(json::array())), "ok \"Impreso (0 bytes) en 127.0.0.1:9100\"");
}

// logoMaxWidthPx reaches the fetch as 200. The fetch fails, yet the print answers ok with its
// single data byte counted.
TEST(PrintingCommands, LogoArgumentsReachTheBodyAfterDecoding) {
    RecordingHost host;
    json payload = with(raw(json::array({1})), "logoUrl", "http://127.0.0.1:1/l.png");
    payload["logoMaxWidthPx"] = 200;
    EXPECT_EQ(call(host, "print_raw", payload), "ok \"Impreso (1 bytes) en 127.0.0.1:9100\"");
    EXPECT_EQ(host.calls.front(), "fetch_logo 200");
}

// Without logoMaxWidthPx the fetch asks for width 384. The type check is case-sensitive and comes
// only after the fetch, so Network is refused and no sender runs.
TEST(PrintingCommands, AnUnknownTypeIsAnsweredAfterTheLogoIsFetched) {
    RecordingHost host;
    json payload = with(raw(json::array({1})), "logoUrl", "http://127.0.0.1:1/l.png");
    payload["printerType"] = "Network";
    EXPECT_EQ(call(host, "print_raw", payload),
              "error Tipo desconocido: 'Network'. Usa 'network', 'usb' o 'windows'");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"fetch_logo 384"}));
}

// The listings ignore their body, whether null JSON, an empty bytes payload or an empty object. A
// printer record serializes with its six fields in order, and an error from the listing service
// becomes the error answer unchanged.
TEST(PrintingCommands, ListingsAnswerJsonArrays) {
    RecordingHost host;
    EXPECT_EQ(call(host, "list_usb_printers_cmd", json()), "ok []");
    host.windows_printers =
        std::vector<printing::records::PrinterInfo>{{"windows", "Caja", 0, 0, 0, "Generic \xC2\xB7 USB001"}};
    EXPECT_EQ(call(host, "list_windows_printers_cmd", std::vector<std::uint8_t>{}),
              "ok [{\"kind\":\"windows\",\"address\":\"Caja\",\"port\":0,\"vendor_id\":0,\"product_id\":0,"
              "\"description\":\"Generic \xC2\xB7 USB001\"}]");
    host.usb_printers = core::make_error("Error inicializando USB: Other error");
    EXPECT_EQ(call(host, "list_usb_printers_cmd", json::object()),
              "error Error inicializando USB: Other error");
}

// test_printer reads only printerType, address and port, so the lines value is never decoded and
// the unknown type is the answer. Its message, unlike print_raw's, lists no accepted types.
TEST(PrintingCommands, TestPrinterDecodesOnlyItsThreeArguments) {
    RecordingHost host;
    EXPECT_EQ(call(host, "test_printer",
                   json{{"printerType", "lpt"}, {"address", ""}, {"port", 0}, {"lines", "ignored"}}),
              "error Tipo desconocido: 'lpt'");
}

}  // namespace
