#include "printing/printing.h"

#include "platform/standard_streams.h"
#include "printing/logo/logo.h"
#include "printing/network/network.h"
#include "printing/spooler/spooler.h"
#include "printing/ticket/ticket_bytes.h"
#include "printing/usb/usb.h"

namespace printing {
namespace {

// Which transport a printer type names: exact, case-sensitive words.
enum class PrinterType { Network, Usb, Windows, Unknown };

PrinterType printer_type_of(std::string_view text) {
    if (text == "network") return PrinterType::Network;
    if (text == "usb") return PrinterType::Usb;
    if (text == "windows") return PrinterType::Windows;
    return PrinterType::Unknown;
}

std::string unknown_type_for_printing(std::string_view printer_type) {
    return "Tipo desconocido: '" + std::string(printer_type) + "'. Usa 'network', 'usb' o 'windows'";
}

std::string network_target(std::string_view address, std::uint16_t port) {
    return std::string(address) + ":" + std::to_string(port);
}

// The USB ids both printing commands require, vendor first.
core::Result<std::pair<std::uint16_t, std::uint16_t>> required_usb_ids(
    std::optional<std::uint16_t> vendor_id, std::optional<std::uint16_t> product_id) {
    if (!vendor_id) return core::make_error("vendor_id requerido para impresion USB");
    if (!product_id) return core::make_error("product_id requerido para impresion USB");
    return std::pair{*vendor_id, *product_id};
}

// Sends bytes by printer type and names the target as the success texts do:
// "{address}:{port}", "USB {vid}:{pid}" or "impresora Windows '{address}'".
core::Result<std::string> send_by_type(const PrintingServices& services, std::string_view printer_type,
                                       std::string_view address, std::uint16_t port,
                                       std::optional<std::uint16_t> vendor_id,
                                       std::optional<std::uint16_t> product_id,
                                       std::span<const std::uint8_t> bytes) {
    switch (printer_type_of(printer_type)) {
        case PrinterType::Network:
            ZP_TRY_VOID(services.send_network(address, port, bytes));
            return network_target(address, port);
        case PrinterType::Usb: {
            const auto [vendor, product] = ZP_TRY(required_usb_ids(vendor_id, product_id));
            ZP_TRY_VOID(services.send_usb(vendor, product, bytes));
            return "USB " + usb::usb_ids_text(vendor, product);
        }
        case PrinterType::Windows:
            ZP_TRY_VOID(services.send_windows_raw(address, bytes));
            return "impresora Windows '" + std::string(address) + "'";
        case PrinterType::Unknown:
            break;
    }
    return core::make_error(unknown_type_for_printing(printer_type));
}

void write_stderr(std::string_view text) {
    (void)platform::write_standard_error(text);
}

}  // namespace

const PrintingServices& real_printing_services() {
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

core::Result<std::string> print_ticket(const PrintingServices& services, std::string_view printer_type,
                                       std::string_view address, std::uint16_t port,
                                       std::optional<std::uint16_t> vendor_id,
                                       std::optional<std::uint16_t> product_id,
                                       std::span<const ticket::TicketLine> lines) {
    // The stream is built before the printer type is looked at.
    const std::vector<std::uint8_t> bytes = ticket::build_ticket_bytes(lines);
    const std::string target =
        ZP_TRY(send_by_type(services, printer_type, address, port, vendor_id, product_id, bytes));
    return "Ticket enviado a " + target;
}

core::Result<std::string> print_raw(const PrintingServices& services, std::string_view printer_type,
                                    std::string_view address, std::uint16_t port,
                                    std::optional<std::uint16_t> vendor_id,
                                    std::optional<std::uint16_t> product_id, std::vector<std::uint8_t> data,
                                    const std::optional<std::string>& logo_url,
                                    std::optional<std::uint32_t> logo_max_width) {
    // The logo comes first, whatever the printer type; it never fails the job.
    if (logo_url && !logo_url->empty()) {
        auto block = services.fetch_logo_raster(*logo_url, logo_max_width.value_or(kDefaultLogoMaxWidth));
        if (block) {
            data = logo::insert_logo(std::move(data), std::move(block).value());
        } else {
            services.warn("Warning: logo omitido: " + block.error() + "\n");
        }
    }
    const std::string target =
        ZP_TRY(send_by_type(services, printer_type, address, port, vendor_id, product_id, data));
    return "Impreso (" + std::to_string(data.size()) + " bytes) en " + target;
}

core::Result<std::string> test_printer(const PrintingServices& services, std::string_view printer_type,
                                       std::string_view address, std::uint16_t port) {
    switch (printer_type_of(printer_type)) {
        case PrinterType::Network:
            ZP_TRY_VOID(services.check_network_printer(address, port));
            return "Impresora alcanzable en " + network_target(address, port);
        case PrinterType::Usb: {
            const std::vector<records::PrinterInfo> printers = ZP_TRY(services.list_usb_printers());
            if (printers.empty()) return core::make_error("No se encontraron impresoras USB conectadas");
            return std::to_string(printers.size()) + " impresora(s) USB detectada(s)";
        }
        case PrinterType::Windows:
            ZP_TRY_VOID(services.check_windows_printer(address));
            return "Impresora Windows encontrada: " + std::string(address);
        case PrinterType::Unknown:
            break;
    }
    return core::make_error("Tipo desconocido: '" + std::string(printer_type) + "'");
}

}  // namespace printing
