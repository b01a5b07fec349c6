#pragma once
// Receipt printers on USB: listing the printer-class devices and sending one
// finished byte stream to a printer's bulk OUT endpoint. Every call works with
// a USB context of its own and releases everything before it answers.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/usb_api.h"
#include "printing/records/printer_info.h"

namespace printing::usb {

// Every device with a printer-class interface, in the library's device order.
core::Result<std::vector<records::PrinterInfo>> list_usb_printers();
core::Result<std::vector<records::PrinterInfo>> list_usb_printers(platform::UsbApi& api);

// The whole stream in one bulk transfer to the first device with the ids.
core::Result<void> send_usb(std::uint16_t vendor_id, std::uint16_t product_id,
                            std::span<const std::uint8_t> data);
core::Result<void> send_usb(platform::UsbApi& api, std::uint16_t vendor_id, std::uint16_t product_id,
                            std::span<const std::uint8_t> data);

// "{vid}:{pid}", each as four lower-case hexadecimal digits.
std::string usb_ids_text(std::uint16_t vendor_id, std::uint16_t product_id);

}  // namespace printing::usb
