#pragma once
// One entry of a printer list, as the listing commands answer it.

#include <cstdint>
#include <string>
#include <vector>

namespace printing::records {

struct PrinterInfo {
    std::string kind;     // "windows" or "usb"
    std::string address;  // the spooler printer name; empty for USB
    std::uint16_t port = 0;
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::string description;

    friend bool operator==(const PrinterInfo&, const PrinterInfo&) = default;
};

// Compact JSON: [{"kind":..,"address":..,"port":..,"vendor_id":..,"product_id":..,"description":..},...]
std::string serialize_printer_list(const std::vector<PrinterInfo>& printers);

}  // namespace printing::records
