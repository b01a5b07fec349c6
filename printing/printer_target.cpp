/*
 * Sorts a printer type word into its transport kind; any other text becomes Unknown and is kept
 * verbatim for error messages.
 */
#include "printing/printer_target.h"

namespace printing {

PrinterType PrinterType::parse(std::string text) {
    Kind kind = Kind::Unknown;
    if (text == "network") {
        kind = Kind::Network;
    } else if (text == "usb") {
        kind = Kind::Usb;
    } else if (text == "windows") {
        kind = Kind::Windows;
    }
    return PrinterType(kind, std::move(text));
}

}  // namespace printing
