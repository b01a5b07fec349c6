/*
 * Works with USB printers through the UsbApi it is given, or through the system one, and each call
 * opens a UsbSession of its own. Listing walks the session's devices and keeps those with a
 * printer-class alternate setting in any readable configuration, describing each by its product
 * string or by its ids. Sending takes the first device with the ids, holds a reference to it and
 * opens it, then looks for a bulk OUT endpoint of a printer-class interface in the active
 * configuration. It claims that interface and writes the whole stream in one transfer with a
 * ten-second time-out. Owner objects free descriptors and release the handle, the reference and
 * the session in reverse order on every way out.
 */
#include "printing/usb/usb.h"

#include <optional>

#include "printing/usb/usb_handles.h"
#include "printing/usb/usb_string_descriptor.h"

namespace printing::usb {
namespace {

using platform::UsbApi;
using platform::UsbDevice;

// The USB class code of printers.
constexpr std::uint8_t kPrinterClass = 7;
// Bit 7 of an endpoint address is set for IN endpoints, so it is clear for OUT endpoints.
constexpr std::uint8_t kEndpointDirectionIn = 0x80;
// The low two bits of an endpoint's attributes hold the transfer type, and the value 2 means bulk.
constexpr std::uint8_t kTransferTypeMask = 0x03;
constexpr std::uint8_t kTransferTypeBulk = 2;
// The limit for the single transfer that carries the whole stream.
constexpr unsigned kBulkTimeoutMs = 10'000;

bool has_printer_class(const platform::UsbConfigDescriptor& config) {
    for (const auto& interface : config.interfaces) {
        for (const auto& alt : interface.alt_settings) {
            if (alt.interface_class == kPrinterClass) return true;
        }
    }
    return false;
}

// Any configuration will do; those that cannot be read are passed over.
bool is_printer(UsbApi& api, UsbDevice* device, std::uint8_t num_configurations) {
    // A device that reports no configurations is never taken as a printer.
    for (unsigned index = 0; index < num_configurations; ++index) {
        const platform::UsbConfigDescriptor* raw = nullptr;
        if (api.get_config_descriptor(device, static_cast<std::uint8_t>(index), &raw) < 0) continue;
        // The owner frees the descriptor both when this returns true and when the loop goes on.
        const OwnedConfig config(api, raw);
        if (has_printer_class(*raw)) return true;
    }
    return false;
}

// The product string in the device's first language, or nothing.
std::optional<std::string> read_product_string(UsbApi& api, UsbDevice* device, std::uint8_t product_index) {
    platform::UsbDeviceHandle* raw = nullptr;
    // A device that cannot be opened is still listed; it is described by its ids.
    if (api.open(device, &raw) < 0) return std::nullopt;
    const OpenUsbDevice handle(api, raw);
    const auto languages = read_string_languages(api, handle.get());
    // A product index of 0 means the device has no product string. The languages are read first
    // all the same, and any one of these conditions gives nothing.
    if (!languages || languages->empty() || product_index == 0) return std::nullopt;
    return read_string_descriptor(api, handle.get(), product_index, languages->front());
}

struct BulkOut {
    std::uint8_t endpoint_address;
    std::uint8_t interface_number;
};

// The first match wins, searching interfaces, then alternate settings, then endpoints; settings of
// other classes are skipped.
std::optional<BulkOut> find_bulk_out(const platform::UsbConfigDescriptor& config) {
    for (const auto& interface : config.interfaces) {
        for (const auto& alt : interface.alt_settings) {
            if (alt.interface_class != kPrinterClass) continue;
            for (const auto& endpoint : alt.endpoints) {
                // Address 0x02 with attributes 0x02 is a bulk OUT endpoint and is chosen; address
                // 0x81 is an IN endpoint and is not.
                if ((endpoint.address & kEndpointDirectionIn) == 0 &&
                    (endpoint.attributes & kTransferTypeMask) == kTransferTypeBulk) {
                    return BulkOut{endpoint.address, alt.interface_number};
                }
            }
        }
    }
    return std::nullopt;
}

// Only the active configuration counts for sending; its descriptor is freed
// before the answer, whichever it is.
core::Result<BulkOut> choose_bulk_out(UsbApi& api, UsbDevice* device) {
    const platform::UsbConfigDescriptor* raw = nullptr;
    // A failed read leaves nothing to free, so the owner is made only after success.
    if (const int result = api.get_active_config_descriptor(device, &raw); result < 0) {
        return core::make_error("Error leyendo configuracion USB activa: " +
                                platform::usb_error_text(result));
    }
    const OwnedConfig config(api, raw);
    // BulkOut holds copies of the two numbers, so it stays valid after the owner frees the
    // descriptor.
    if (const auto chosen = find_bulk_out(*raw)) return *chosen;
    return core::make_error("No se encontro endpoint Bulk OUT en la impresora USB");
}

UsbDevice* find_device(UsbApi& api, std::span<UsbDevice* const> devices, std::uint16_t vendor_id,
                       std::uint16_t product_id) {
    for (UsbDevice* device : devices) {
        platform::UsbDeviceDescriptor descriptor;
        // Devices whose descriptor cannot be read are skipped, as in the listing.
        if (api.get_device_descriptor(device, &descriptor) < 0) continue;
        if (descriptor.vendor_id == vendor_id && descriptor.product_id == product_id) return device;
    }
    return nullptr;
}

// The transferred count, when the transfer's outcome gives one: success, or a
// time-out or interruption after some bytes went out.
std::optional<std::size_t> counted_bytes(int result, int transferred) {
    // On success the count is taken as it is, even when it is short; the caller compares it with
    // the stream's size.
    if (result == 0) return static_cast<std::size_t>(transferred);
    const bool stopped_part_way =
        result == platform::usb_error::kTimeout || result == platform::usb_error::kInterrupted;
    // A time-out after 4096 bytes gives 4096, which leads to the incomplete-data message. A
    // time-out with nothing sent gives nothing, which leads to the library's error text.
    if (stopped_part_way && transferred > 0) return static_cast<std::size_t>(transferred);
    return std::nullopt;
}

}  // namespace

core::Result<std::vector<records::PrinterInfo>> list_usb_printers() {
    return list_usb_printers(platform::system_usb_api());
}

core::Result<std::vector<records::PrinterInfo>> list_usb_printers(UsbApi& api) {
    // The session keeps the device list alive while the loop uses its devices.
    const auto session = ZP_TRY(UsbSession::open(api));
    std::vector<records::PrinterInfo> printers;
    for (UsbDevice* device : session.devices()) {
        platform::UsbDeviceDescriptor descriptor;
        if (api.get_device_descriptor(device, &descriptor) < 0) continue;
        if (!is_printer(api, device, descriptor.num_configurations)) continue;
        auto product = read_product_string(api, device, descriptor.product_string_index);
        // The address stays empty and the port stays zero for USB entries.
        records::PrinterInfo& printer = printers.emplace_back();
        printer.kind = "usb";
        printer.vendor_id = descriptor.vendor_id;
        printer.product_id = descriptor.product_id;
        // Without a product string the ids are used: vendor 0x1234 and product 0x00ab give
        // "Impresora 1234:00ab".
        printer.description = product
                                  ? std::move(*product)
                                  : "Impresora " + usb_ids_text(descriptor.vendor_id, descriptor.product_id);
    }
    return printers;
}

core::Result<void> send_usb(std::uint16_t vendor_id, std::uint16_t product_id,
                            std::span<const std::uint8_t> data) {
    return send_usb(platform::system_usb_api(), vendor_id, product_id, data);
}

core::Result<void> send_usb(UsbApi& api, std::uint16_t vendor_id, std::uint16_t product_id,
                            std::span<const std::uint8_t> data) {
    // Declaration order is acquisition order; destruction releases in reverse.
    const auto session = ZP_TRY(UsbSession::open(api));
    // When several devices have the same ids, only the first in the list is used.
    UsbDevice* const found = find_device(api, session.devices(), vendor_id, product_id);
    if (found == nullptr) {
        return core::make_error("Dispositivo USB " + usb_ids_text(vendor_id, product_id) + " no encontrado");
    }
    // The reference is declared before the handle, so it is released only after the handle has
    // closed.
    const OwnedDeviceRef device(api, api.ref_device(found));

    platform::UsbDeviceHandle* raw_handle = nullptr;
    // When the open fails, no handle is owned; the reference and the session are still released as
    // the function returns.
    if (const int result = api.open(device.get(), &raw_handle); result < 0) {
        return core::make_error("No se pudo abrir el dispositivo USB " + usb_ids_text(vendor_id, product_id) +
                                ": " + platform::usb_error_text(result));
    }
    // The handle is not const because claim and release_claimed change what it records.
    OpenUsbDevice handle(api, raw_handle);

    // When no bulk OUT endpoint is found, that error is returned and the handle closes on the way
    // out.
    const BulkOut out = ZP_TRY(choose_bulk_out(api, device.get()));
    // The claim detaches a kernel driver that holds the interface, when there is one.
    if (const int result = handle.claim(out.interface_number); result < 0) {
        return core::make_error("Error reclamando interfaz USB " + std::to_string(out.interface_number) +
                                ": " + platform::usb_error_text(result));
    }

    int transferred = 0;
    const int result =
        api.bulk_transfer(handle.get(), out.endpoint_address, data, &transferred, kBulkTimeoutMs);
    const auto written = counted_bytes(result, transferred);
    // Any other failure, or a time-out with nothing sent, is reported with the library's text for
    // the result.
    if (!written) return core::make_error("Error escribiendo en USB: " + platform::usb_error_text(result));
    if (*written != data.size()) {
        return core::make_error("Datos incompletos: se enviaron " + std::to_string(*written) + " de " +
                                std::to_string(data.size()) + " bytes");
    }

    // The release is done here so that its failure becomes the answer. On the earlier error
    // returns the destructor does it, and after a failure here it tries once more.
    if (const int released = handle.release_claimed(); released < 0) {
        return core::make_error("Error liberando interfaz USB: " + platform::usb_error_text(released));
    }
    return core::success();
}

}  // namespace printing::usb
