/*
 * Decodes the printing commands' arguments into typed records, runs the printing service's body
 * and answers the call. Each decoder reads its keys in a fixed order through ZP_TRY, so the first
 * failing key's error rejects the call, and later keys are not read. Ticket lines and raw bytes
 * are read by list readers that CommandArgs::required applies to the key's value. The listing
 * commands read no arguments and answer with the serialized printer list.
 */
#include "shell/commands/printing_commands.h"

#include <nlohmann/json.hpp>

#include "brelt/channel/command.h"
#include "core/json/json_describe.h"
#include "shell/commands/args.h"
#include "shell/commands/dispatcher_answer.h"

namespace shell::commands {
namespace {

// The three arguments every printing command starts with. The type is sorted
// here; an unknown one is the body's to answer, after the arguments that follow.
core::Result<printing::PrinterTarget> decode_target(const CommandArgs& args) {
    // Parsing the type never fails here, so a bad type is reported only after address and port
    // have also decoded.
    printing::PrinterType type = printing::PrinterType::parse(ZP_TRY(args.text("printerType")));
    std::string address = ZP_TRY(args.text("address"));
    const std::uint16_t port = ZP_TRY(args.u16("port"));
    // The USB ids start empty; only the two printing commands fill them.
    return printing::PrinterTarget{std::move(type), std::move(address), port, {}};
}

// The target and the USB ids after it, as the two printing commands read them.
core::Result<printing::PrinterTarget> decode_target_with_usb_ids(const CommandArgs& args) {
    printing::PrinterTarget target = ZP_TRY(decode_target(args));
    // An absent key gives nullopt, but a present value outside 0 to 65535 rejects the call.
    target.usb.vendor_id = ZP_TRY(args.optional_u16("vendorId"));
    target.usb.product_id = ZP_TRY(args.optional_u16("productId"));
    return target;
}

struct PrintTicketArgs {
    printing::PrinterTarget target;
    std::vector<printing::ticket::TicketLine> lines;
};

core::Result<PrintTicketArgs> decode_print_ticket(const CommandArgs& args) {
    printing::PrinterTarget target = ZP_TRY(decode_target_with_usb_ids(args));
    // A lines value that is not an array, or any bad line, fails the whole command.
    std::vector<printing::ticket::TicketLine> lines = ZP_TRY(args.required("lines", read_ticket_line_list));
    return PrintTicketArgs{std::move(target), std::move(lines)};
}

struct PrintRawArgs {
    printing::PrinterTarget target;
    std::vector<std::uint8_t> data;
    std::optional<std::string> logo_url;
    std::optional<std::uint32_t> logo_max_width;
};

core::Result<PrintRawArgs> decode_print_raw(const CommandArgs& args) {
    printing::PrinterTarget target = ZP_TRY(decode_target_with_usb_ids(args));
    std::vector<std::uint8_t> data = ZP_TRY(args.required("data", read_byte_list));
    std::optional<std::string> logo_url = ZP_TRY(args.optional_text("logoUrl"));
    // A logo width above 4294967295 or below 0 is a wrong-value error, not a type error.
    const std::optional<std::uint32_t> logo_max_width = ZP_TRY(args.optional_u32("logoMaxWidthPx"));
    return PrintRawArgs{std::move(target), std::move(data), std::move(logo_url), logo_max_width};
}

// Returns a pointer into value, so the array is only valid while the caller's JSON lives.
core::Result<const nlohmann::json::array_t*> as_sequence(const nlohmann::json& value,
                                                         const core::json::WideIntegers& wide) {
    if (!value.is_array()) return core::make_error(core::json::invalid_type_text(value, "a sequence", wide));
    return &value.get_ref<const nlohmann::json::array_t&>();
}

void answer_printer_list(brelt::channel::CommandCall& call,
                         const core::Result<std::vector<printing::records::PrinterInfo>>& printers) {
    // The error is carried into a Result of the JSON text type so that one answer path serves both
    // cases.
    if (!printers) return answer_json(call, core::make_error(printers.error()));
    answer_json(call, printing::records::serialize_printer_list(*printers));
}

}  // namespace

core::Result<std::vector<std::uint8_t>> read_byte_list(const nlohmann::json& value,
                                                       const core::json::WideIntegers& wide) {
    const auto* elements = ZP_TRY(as_sequence(value, wide));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(elements->size());
    // The first bad element stops the loop: 256 or -1 is a wrong value, while "1" or 1.5 is the
    // wrong type.
    for (const nlohmann::json& element : *elements) bytes.push_back(ZP_TRY(read_u8(element, wide)));
    return bytes;
}

core::Result<std::vector<printing::ticket::TicketLine>> read_ticket_line_list(
    const nlohmann::json& value, const core::json::WideIntegers& wide) {
    const auto* elements = ZP_TRY(as_sequence(value, wide));
    std::vector<printing::ticket::TicketLine> lines;
    lines.reserve(elements->size());
    for (const nlohmann::json& element : *elements)
        lines.push_back(ZP_TRY(printing::ticket::read_ticket_line(element, wide)));
    return lines;
}

void run_print_ticket(brelt::channel::CommandCall& call, const printing::PrintingServices& services) {
    // The CommandArgs temporary refers to the call's payload and lasts only for this statement, so
    // decoded values are kept by value in the returned record.
    auto args = decode_print_ticket(CommandArgs(call));
    if (!args) return call.reject(args.error());
    answer_text(call, printing::print_ticket(services, args->target, args->lines));
}

void run_print_raw(brelt::channel::CommandCall& call, const printing::PrintingServices& services) {
    auto args = decode_print_raw(CommandArgs(call));
    if (!args) return call.reject(args.error());
    // The byte vector is moved into the print call, because args is not used afterwards.
    answer_text(call, printing::print_raw(services, args->target, std::move(args->data), args->logo_url,
                                          args->logo_max_width));
}

void run_test_printer(brelt::channel::CommandCall& call, const printing::PrintingServices& services) {
    // test_printer reads only the three target keys; any USB ids in the payload are ignored.
    auto target = decode_target(CommandArgs(call));
    if (!target) return call.reject(target.error());
    answer_text(call, printing::test_printer(services, *target));
}

void run_list_usb_printers(brelt::channel::CommandCall& call, const printing::PrintingServices& services) {
    // Listing has no arguments, so the service's result, or its error, is the whole answer.
    answer_printer_list(call, services.list_usb_printers());
}

void run_list_windows_printers(brelt::channel::CommandCall& call,
                               const printing::PrintingServices& services) {
    answer_printer_list(call, services.list_windows_printers());
}

}  // namespace shell::commands
