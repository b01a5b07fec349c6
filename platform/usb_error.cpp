/*
 * Maps each libusb error code to a fixed English message with a switch and no call into libusb, so
 * the text is the same whether or not the library loaded.
 */
#include "platform/usb_api.h"

namespace platform {

std::string usb_error_text(int code) {
    namespace e = usb_error;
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
        // Also covers kOther (-99), unlisted negatives and any positive count passed in by
        // mistake.
        default:
            return "Other error";
    }
}

}  // namespace platform
