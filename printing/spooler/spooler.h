#pragma once
// Printers of the system's print spooler: the printer list, one finished byte
// stream sent as a single RAW document, and a check that a printer exists.
// Each operation takes the spooler it talks to; the forms without one use the
// system's spooler.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/spooler_api.h"
#include "printing/records/printer_info.h"

namespace printing::spooler {

// The name under which every ticket appears in the printer's queue.
inline constexpr std::string_view kSpoolerDocumentName = "Zelpo Parvel Ticket";

// The spooler's printers, in its order; asked afresh on every call.
core::Result<std::vector<records::PrinterInfo>> list_windows_printers(platform::SpoolerApi& spooler);
core::Result<std::vector<records::PrinterInfo>> list_windows_printers();

// One record of the printer list as an entry; none for a record without a name.
std::optional<records::PrinterInfo> windows_printer_entry(const platform::SpoolerPrinterRecord& record);

// Sends `data` to the printer `name` (trimmed) as one RAW document of one page.
// Success means the spooler accepted the whole stream, not that it printed.
core::Result<void> send_windows_raw(platform::SpoolerApi& spooler, std::string_view name,
                                    std::span<const std::uint8_t> data);
core::Result<void> send_windows_raw(std::string_view name, std::span<const std::uint8_t> data);

// Succeeds when the spooler lists a printer named exactly `name` (trimmed).
core::Result<void> check_windows_printer(platform::SpoolerApi& spooler, std::string_view name);
core::Result<void> check_windows_printer(std::string_view name);

// "{prefix}: {error}" with the error of the spooler's last failing call; call
// it right after that call.
std::string os_error_text(const platform::SpoolerApi& spooler, std::string_view prefix);

}  // namespace printing::spooler
