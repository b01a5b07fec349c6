#include <cstdio>

#include "platform/usb_api.h"
#include "printing/usb/usb.h"

namespace printing::usb {

std::string usb_error_text(int code) {
    namespace e = platform::usb_error;
    switch (code) {
        case e::kIo:
            return "Input/Output Error";
        case e::kInvalidParam:
            return "Invalid parameter";
        case e::kAccess:
            return "Access denied (insufficient permissions)";
        case e::kNoDevice:
            return "No such device (it may have been disconnected)";
        case e::kNotFound:
            return "Entity not found";
        case e::kBusy:
            return "Resource busy";
        case e::kTimeout:
            return "Operation timed out";
        case e::kOverflow:
            return "Overflow";
        case e::kPipe:
            return "Pipe error";
        case e::kInterrupted:
            return "System call interrupted (perhaps due to signal)";
        case e::kNoMem:
            return "Insufficient memory";
        case e::kNotSupported:
            return "Operation not supported or unimplemented on this platform";
        default:
            return "Other error";
    }
}

std::string usb_ids_text(std::uint16_t vendor_id, std::uint16_t product_id) {
    char text[10];
    std::snprintf(text, sizeof text, "%04x:%04x", static_cast<unsigned>(vendor_id),
                  static_cast<unsigned>(product_id));
    return text;
}

}  // namespace printing::usb
