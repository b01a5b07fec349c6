/*
 * Turns a printing command into bytes and a transport call, then into a Spanish confirmation
 * naming where the bytes went. print_ticket and print_raw build their stream first and hand it to
 * send_by_type, which picks the transport by printer kind through the PrintingServices table.
 * test_printer picks the same way but only checks reachability or counts devices. Transport errors
 * pass up unchanged, while a failed logo download only produces a warning through warn.
 */
#include "printing/printing.h"

#include "platform/standard_streams.h"
#include "printing/logo/logo.h"
#include "printing/network/network.h"
#include "printing/spooler/spooler.h"
#include "printing/ticket/ticket_bytes.h"
#include "printing/usb/usb.h"

namespace printing {
namespace {

// Lists the three accepted words so the operator can correct the type; test_printer's unknown-type
// text omits them.
std::string unknown_type_for_printing(const PrinterType& type) {
    return "Tipo desconocido: '" + type.text() + "'. Usa 'network', 'usb' o 'windows'";
}

// Same form as network::target_text: port 9100 gives the address followed by ":9100".
std::string network_target(const PrinterTarget& target) {
    return target.address + ":" + std::to_string(target.port);
}

// The USB ids both printing commands require, vendor first.
core::Result<std::pair<std::uint16_t, std::uint16_t>> required_usb_ids(const UsbIds& ids) {
    // Vendor is checked first, so with both ids missing the error names only vendor_id.
    if (!ids.vendor_id) return core::make_error("vendor_id requerido para impresion USB");
    if (!ids.product_id) return core::make_error("product_id requerido para impresion USB");
    return std::pair{*ids.vendor_id, *ids.product_id};
}

// Sends bytes by printer type and names the target as the success texts do:
// "{address}:{port}", "USB {vid}:{pid}" or "impresora Windows '{address}'".
core::Result<std::string> send_by_type(const PrintingServices& services, const PrinterTarget& target,
                                       std::span<const std::uint8_t> bytes) {
    switch (target.type.kind()) {
        case PrinterType::Kind::Network:
            // The success text is built only once the send has succeeded; any transport error
            // returns first.
            ZP_TRY_VOID(services.send_network(target.address, target.port, bytes));
            return network_target(target);
        case PrinterType::Kind::Usb: {
            // Missing ids fail here, before send_usb is called, so no device is touched.
            const auto [vendor, product] = ZP_TRY(required_usb_ids(target.usb));
            ZP_TRY_VOID(services.send_usb(vendor, product, bytes));
            return "USB " + usb::usb_ids_text(vendor, product);
        }
        case PrinterType::Kind::Windows:
            ZP_TRY_VOID(services.send_windows_raw(target.address, bytes));
            return "impresora Windows '" + target.address + "'";
        // Falls out of the switch to the shared error below, which quotes the type as received.
        case PrinterType::Kind::Unknown:
            break;
    }
    return core::make_error(unknown_type_for_printing(target.type));
}

// The write's result is discarded, so a warning never turns into an error.
void write_stderr(std::string_view text) {
    (void)platform::write_standard_error(text);
}

}  // namespace

const PrintingServices& real_printing_services() {
    // A function-local static, built on the first call and then shared by every caller; the
    // lambdas follow the member order of PrintingServices, which aggregate initialisation
    // requires.
    static const PrintingServices services{
        [](std::string_view address, std::uint16_t port, PrintingServices::Bytes data) {
            return network::send_network(address, port, data);
        },
        [](std::string_view address, std::uint16_t port) {
            return network::check_network_printer(address, port);
        },
        [](std::string_view name, PrintingServices::Bytes data) {
            return spooler::send_windows_raw(name, data);
        },
        [](std::string_view name) { return spooler::check_windows_printer(name); },
        [](std::uint16_t vendor, std::uint16_t product, PrintingServices::Bytes data) {
            return usb::send_usb(vendor, product, data);
        },
        [] { return usb::list_usb_printers(); },
        [] { return spooler::list_windows_printers(); },
        [](std::string_view url, std::uint32_t max_width) {
            return logo::fetch_logo_raster(std::string(url), max_width);
        },
        write_stderr,
    };
    return services;
}

core::Result<std::string> print_ticket(const PrintingServices& services, const PrinterTarget& target,
                                       std::span<const ticket::TicketLine> lines) {
    // The stream is built before the printer type is looked at.
    const std::vector<std::uint8_t> bytes = ticket::build_ticket_bytes(lines);
    const std::string sent_to = ZP_TRY(send_by_type(services, target, bytes));
    return "Ticket enviado a " + sent_to;
}

core::Result<std::string> print_raw(const PrintingServices& services, const PrinterTarget& target,
                                    std::vector<std::uint8_t> data,
                                    const std::optional<std::string>& logo_url,
                                    std::optional<std::uint32_t> logo_max_width) {
    // The logo comes first, whatever the printer type; it never fails the job.
    if (logo_url && !logo_url->empty()) {
        // Without a caller width the logo is limited to kDefaultLogoMaxWidth, 384.
        auto block = services.fetch_logo_raster(*logo_url, logo_max_width.value_or(kDefaultLogoMaxWidth));
        if (block) {
            // data is replaced by the combined stream, so the byte count in the success text
            // includes the logo.
            data = logo::insert_logo(std::move(data), std::move(block).value());
        } else {
            // The job continues without the logo.
            services.warn("Warning: logo omitido: " + block.error() + "\n");
        }
    }
    const std::string sent_to = ZP_TRY(send_by_type(services, target, data));
    return "Impreso (" + std::to_string(data.size()) + " bytes) en " + sent_to;
}

core::Result<std::string> test_printer(const PrintingServices& services, const PrinterTarget& target) {
    switch (target.type.kind()) {
        case PrinterType::Kind::Network:
            ZP_TRY_VOID(services.check_network_printer(target.address, target.port));
            return "Impresora alcanzable en " + network_target(target);
        case PrinterType::Kind::Usb: {
            // Only counts detected printers; the target's USB ids are not read.
            const std::vector<records::PrinterInfo> printers = ZP_TRY(services.list_usb_printers());
            // An empty list is an error rather than a success reporting zero printers.
            if (printers.empty()) return core::make_error("No se encontraron impresoras USB conectadas");
            return std::to_string(printers.size()) + " impresora(s) USB detectada(s)";
        }
        case PrinterType::Kind::Windows:
            ZP_TRY_VOID(services.check_windows_printer(target.address));
            return "Impresora Windows encontrada: " + target.address;
        case PrinterType::Kind::Unknown:
            break;
    }
    // Unlike the printing commands, this text does not list the accepted words.
    return core::make_error("Tipo desconocido: '" + target.type.text() + "'");
}

}  // namespace printing
