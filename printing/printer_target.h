#pragma once
// Where a printing command sends: the printer type, already sorted into the
// transport it names, with the address, port and USB ids that go with it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace printing {

// Which transport a printer type names. The words "network", "usb" and
// "windows" are matched byte for byte, without case folding or trimming, so
// "USB" or " network" name none. The text is kept as received: an unknown type
// is reported by the body, after its stream is built, in words that quote it.
class PrinterType {
public:
    enum class Kind { Network, Usb, Windows, Unknown };

    [[nodiscard]] static PrinterType parse(std::string text);

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }

private:
    PrinterType(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;
};

// The ids of a USB printer as the page gives them; printing on one needs both.
struct UsbIds {
    std::optional<std::uint16_t> vendor_id;
    std::optional<std::uint16_t> product_id;
};

// The address is the printer's IP address ("network") or the spooler's printer
// name ("windows"), the port the network printer's TCP port. Only the USB
// prints read the ids: testing "usb" counts every printer-class device.
struct PrinterTarget {
    PrinterType type;
    std::string address;
    std::uint16_t port = 0;
    UsbIds usb;
};

}  // namespace printing
