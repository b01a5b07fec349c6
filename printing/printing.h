#pragma once
// The bodies of the printing commands: choose the transport by printer type,
// send, and answer a short Spanish text for the operator.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "printing/printer_target.h"
#include "printing/records/printer_info.h"
#include "printing/ticket/ticket_line.h"

namespace printing {

inline constexpr std::uint32_t kDefaultLogoMaxWidth = 384;

// The operations the bodies use; tests replace them.
struct PrintingServices {
    using Bytes = std::span<const std::uint8_t>;
    std::function<core::Result<void>(std::string_view, std::uint16_t, Bytes)> send_network;
    std::function<core::Result<void>(std::string_view, std::uint16_t)> check_network_printer;
    std::function<core::Result<void>(std::string_view, Bytes)> send_windows_raw;
    std::function<core::Result<void>(std::string_view)> check_windows_printer;
    std::function<core::Result<void>(std::uint16_t, std::uint16_t, Bytes)> send_usb;
    std::function<core::Result<std::vector<records::PrinterInfo>>()> list_usb_printers;
    std::function<core::Result<std::vector<records::PrinterInfo>>()> list_windows_printers;
    std::function<core::Result<std::vector<std::uint8_t>>(std::string_view, std::uint32_t)> fetch_logo_raster;
    // Receives each warning line (with its line feed); stderr in the client.
    std::function<void(std::string_view)> warn;
};

// The real transports, the real logo download and stderr.
const PrintingServices& real_printing_services();

// The bodies take the target whole; what each reads of it follows its type.
core::Result<std::string> print_ticket(const PrintingServices& services, const PrinterTarget& target,
                                       std::span<const ticket::TicketLine> lines);

core::Result<std::string> print_raw(const PrintingServices& services, const PrinterTarget& target,
                                    std::vector<std::uint8_t> data,
                                    const std::optional<std::string>& logo_url,
                                    std::optional<std::uint32_t> logo_max_width);

core::Result<std::string> test_printer(const PrintingServices& services, const PrinterTarget& target);

}  // namespace printing
