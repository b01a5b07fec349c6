/*
 * Formats a USB vendor and product id as four lowercase hex digits each, joined by a colon.
 */
#include <cstdio>

#include "printing/usb/usb.h"

namespace printing::usb {

std::string usb_ids_text(std::uint16_t vendor_id, std::uint16_t product_id) {
    // Nine characters plus the terminator, for example 04b8:0202.
    char text[10];
    std::snprintf(text, sizeof text, "%04x:%04x", static_cast<unsigned>(vendor_id),
                  static_cast<unsigned>(product_id));
    return text;
}

}  // namespace printing::usb
