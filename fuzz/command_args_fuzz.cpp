// The dispatcher of the client's ten commands, for one call: the first line
// is the command name, the rest the payload, JSON when it parses and raw bytes
// otherwise. The printing bodies run on transports that accept everything and
// send nothing; the storage commands get no backup path, so they decode their
// arguments and write no file.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "brelt/channel/command.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "shell/commands/dispatcher.h"

namespace {

using nlohmann::json;
using printing::PrintingServices;

// Every send and check succeeds without touching a device or the network, both printer lists are
// empty and the logo fetch fails, so a printing command reaches the end of its body without ever
// printing a logo.
PrintingServices transports_that_send_nothing() {
    PrintingServices services;
    services.send_network = [](std::string_view, std::uint16_t, PrintingServices::Bytes) {
        return core::success();
    };
    services.check_network_printer = [](std::string_view, std::uint16_t) { return core::success(); };
    services.send_windows_raw = [](std::string_view, PrintingServices::Bytes) { return core::success(); };
    services.check_windows_printer = [](std::string_view) { return core::success(); };
    services.send_usb = [](std::uint16_t, std::uint16_t, PrintingServices::Bytes) { return core::success(); };
    services.list_usb_printers = [] {
        return core::Result<std::vector<printing::records::PrinterInfo>>(
            std::vector<printing::records::PrinterInfo>{});
    };
    // Both lists share one lambda, since they return the same empty list type.
    services.list_windows_printers = services.list_usb_printers;
    services.fetch_logo_raster = [](std::string_view,
                                    std::uint32_t) -> core::Result<std::vector<std::uint8_t>> {
        return core::make_error("no logo while fuzzing");
    };
    services.warn = [](std::string_view) {};
    return services;
}

class QuietHost final : public shell::commands::CommandHost {
public:
    // Exit does nothing, so a command that would end the client returns instead and the run goes
    // on to the next input.
    void exit(int) const override {}
    core::Result<std::filesystem::path> storage_backup_path() const override {
        return core::make_error("no storage while fuzzing");
    }
    const PrintingServices& printing_services() const override { return services_; }

private:
    // The services are made anew for each host, and one host is made per input, so no state passes
    // between inputs.
    PrintingServices services_ = transports_that_send_nothing();
};

brelt::channel::InvokeBody read_payload(std::string_view text) {
    // With exceptions turned off, a parse failure yields a discarded value instead of throwing,
    // which is what the check below tests.
    json payload = json::parse(text, nullptr, false);
    if (!payload.is_discarded()) return payload;
    // Text that is not JSON reaches the command as its raw bytes, so decoders see the byte form of
    // the body too.
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [name, payload] = fuzz::split_first_line(fuzz::as_text(data, size));
    brelt::channel::CommandCall call;
    call.cmd = std::string(name);
    call.body = read_payload(payload);
    std::vector<brelt::channel::InvokeResponse> answers;
    // Answers are collected in a vector rather than one slot, so a second answer to the same call
    // is counted and fails the check below.
    call.responder = brelt::channel::InvokeResponder(
        [&](brelt::channel::InvokeResponse answer) { answers.push_back(std::move(answer)); });
    const QuietHost host;
    const bool matched = shell::commands::dispatch_command(call, host);

    // dispatch_command reports whether the name matched a command; by the time it returns a
    // matched call has been answered exactly once and an unknown one not at all.
    fuzz::require(answers.size() == (matched ? 1u : 0u), "a matched call is answered, any other is not");
    if (answers.empty()) return 0;
    const brelt::channel::InvokeResponse& answer = answers.front();
    // Every other kind carries its value as JSON text in answer.json, which is parsed next.
    fuzz::require(answer.kind != brelt::channel::InvokeResponse::Kind::OkBytes, "commands answer JSON");
    const json value = json::parse(answer.json, nullptr, false);
    fuzz::require(!value.is_discarded(), "the answer is JSON the page can parse");
    // A rejection must be a JSON string, the text the page shows; a successful answer may be any
    // JSON value.
    if (answer.kind == brelt::channel::InvokeResponse::Kind::Err) {
        fuzz::require(value.is_string(), "a rejection is a JSON string");
    }
    return 0;
}
