// UsbApi over libusb 1.0. The opaque handles are libusb's own pointers; only
// configuration descriptors are copied into our records, and the copy lives
// until free_config_descriptor gives the library's descriptor back.

#include <libusb-1.0/libusb.h>

#include <climits>
#include <memory>

#include "platform/usb_api.h"

namespace platform {
namespace {

static_assert(usb_error::kIo == LIBUSB_ERROR_IO);
static_assert(usb_error::kInvalidParam == LIBUSB_ERROR_INVALID_PARAM);
static_assert(usb_error::kAccess == LIBUSB_ERROR_ACCESS);
static_assert(usb_error::kNoDevice == LIBUSB_ERROR_NO_DEVICE);
static_assert(usb_error::kNotFound == LIBUSB_ERROR_NOT_FOUND);
static_assert(usb_error::kBusy == LIBUSB_ERROR_BUSY);
static_assert(usb_error::kTimeout == LIBUSB_ERROR_TIMEOUT);
static_assert(usb_error::kOverflow == LIBUSB_ERROR_OVERFLOW);
static_assert(usb_error::kPipe == LIBUSB_ERROR_PIPE);
static_assert(usb_error::kInterrupted == LIBUSB_ERROR_INTERRUPTED);
static_assert(usb_error::kNoMem == LIBUSB_ERROR_NO_MEM);
static_assert(usb_error::kNotSupported == LIBUSB_ERROR_NOT_SUPPORTED);
static_assert(usb_error::kOther == LIBUSB_ERROR_OTHER);

libusb_context* raw(UsbContext* context) {
    return reinterpret_cast<libusb_context*>(context);
}
libusb_device* raw(UsbDevice* device) {
    return reinterpret_cast<libusb_device*>(device);
}
libusb_device_handle* raw(UsbDeviceHandle* handle) {
    return reinterpret_cast<libusb_device_handle*>(handle);
}
UsbDevice* wrap(libusb_device* device) {
    return reinterpret_cast<UsbDevice*>(device);
}

// Our copy of a configuration descriptor together with the library's own.
struct LibusbConfig : UsbConfigDescriptor {
    libusb_config_descriptor* library_descriptor = nullptr;
};

const UsbConfigDescriptor* copy_config(libusb_config_descriptor* source) {
    auto config = std::make_unique<LibusbConfig>();
    config->library_descriptor = source;
    config->configuration_value = source->bConfigurationValue;
    config->interfaces.resize(source->bNumInterfaces);
    for (int i = 0; i < source->bNumInterfaces; ++i) {
        const libusb_interface& interface = source->interface[i];
        auto& alt_settings = config->interfaces[static_cast<std::size_t>(i)].alt_settings;
        alt_settings.resize(static_cast<std::size_t>(interface.num_altsetting));
        for (int a = 0; a < interface.num_altsetting; ++a) {
            const libusb_interface_descriptor& from = interface.altsetting[a];
            UsbAltSetting& to = alt_settings[static_cast<std::size_t>(a)];
            to.interface_number = from.bInterfaceNumber;
            to.alternate_setting = from.bAlternateSetting;
            to.interface_class = from.bInterfaceClass;
            to.endpoints.resize(from.bNumEndpoints);
            for (int e = 0; e < from.bNumEndpoints; ++e) {
                to.endpoints[static_cast<std::size_t>(e)] = {from.endpoint[e].bEndpointAddress,
                                                             from.endpoint[e].bmAttributes};
            }
        }
    }
    return config.release();
}

class LibusbApi final : public UsbApi {
public:
    int init(UsbContext** context) override {
        libusb_context* created = nullptr;
        const int result = libusb_init(&created);
        *context = reinterpret_cast<UsbContext*>(created);
        return result;
    }

    void exit(UsbContext* context) override { libusb_exit(raw(context)); }

    std::ptrdiff_t get_device_list(UsbContext* context, UsbDeviceList* list) override {
        libusb_device** devices = nullptr;
        const ssize_t count = libusb_get_device_list(raw(context), &devices);
        list->handle = nullptr;
        list->devices.clear();
        if (count < 0) return count;
        list->handle = reinterpret_cast<UsbDeviceListHandle*>(devices);
        list->devices.reserve(static_cast<std::size_t>(count));
        for (ssize_t i = 0; i < count; ++i) list->devices.push_back(wrap(devices[i]));
        return count;
    }

    void free_device_list(UsbDeviceListHandle* list, bool unref_devices) override {
        libusb_free_device_list(reinterpret_cast<libusb_device**>(list), unref_devices ? 1 : 0);
    }

    UsbDevice* ref_device(UsbDevice* device) override { return wrap(libusb_ref_device(raw(device))); }
    void unref_device(UsbDevice* device) override { libusb_unref_device(raw(device)); }

    int get_device_descriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) override {
        libusb_device_descriptor source{};
        const int result = libusb_get_device_descriptor(raw(device), &source);
        if (result < 0) return result;
        descriptor->vendor_id = source.idVendor;
        descriptor->product_id = source.idProduct;
        descriptor->product_string_index = source.iProduct;
        descriptor->num_configurations = source.bNumConfigurations;
        return result;
    }

    int get_config_descriptor(UsbDevice* device, std::uint8_t config_index,
                              const UsbConfigDescriptor** config) override {
        libusb_config_descriptor* source = nullptr;
        const int result = libusb_get_config_descriptor(raw(device), config_index, &source);
        *config = result < 0 ? nullptr : copy_config(source);
        return result;
    }

    int get_active_config_descriptor(UsbDevice* device, const UsbConfigDescriptor** config) override {
        libusb_config_descriptor* source = nullptr;
        const int result = libusb_get_active_config_descriptor(raw(device), &source);
        *config = result < 0 ? nullptr : copy_config(source);
        return result;
    }

    void free_config_descriptor(const UsbConfigDescriptor* config) override {
        if (config == nullptr) return;
        std::unique_ptr<const LibusbConfig> owned(static_cast<const LibusbConfig*>(config));
        libusb_free_config_descriptor(owned->library_descriptor);
    }

    int open(UsbDevice* device, UsbDeviceHandle** handle) override {
        libusb_device_handle* opened = nullptr;
        const int result = libusb_open(raw(device), &opened);
        *handle = reinterpret_cast<UsbDeviceHandle*>(opened);
        return result;
    }

    void close(UsbDeviceHandle* handle) override { libusb_close(raw(handle)); }

    int kernel_driver_active(UsbDeviceHandle* handle, int interface_number) override {
        return libusb_kernel_driver_active(raw(handle), interface_number);
    }

    int detach_kernel_driver(UsbDeviceHandle* handle, int interface_number) override {
        return libusb_detach_kernel_driver(raw(handle), interface_number);
    }

    int attach_kernel_driver(UsbDeviceHandle* handle, int interface_number) override {
        return libusb_attach_kernel_driver(raw(handle), interface_number);
    }

    int claim_interface(UsbDeviceHandle* handle, int interface_number) override {
        return libusb_claim_interface(raw(handle), interface_number);
    }

    int release_interface(UsbDeviceHandle* handle, int interface_number) override {
        return libusb_release_interface(raw(handle), interface_number);
    }

    int control_transfer(UsbDeviceHandle* handle, std::uint8_t request_type, std::uint8_t request,
                         std::uint16_t value, std::uint16_t index, std::span<std::uint8_t> data,
                         unsigned timeout_ms) override {
        // wLength is 16 bits wide.
        if (data.size() > 0xFFFF) return LIBUSB_ERROR_INVALID_PARAM;
        return libusb_control_transfer(raw(handle), request_type, request, value, index, data.data(),
                                       static_cast<std::uint16_t>(data.size()), timeout_ms);
    }

    int bulk_transfer(UsbDeviceHandle* handle, std::uint8_t endpoint, std::span<const std::uint8_t> data,
                      int* transferred, unsigned timeout_ms) override {
        *transferred = 0;
        // The library counts in int; a longer stream cannot be described to it.
        if (data.size() > static_cast<std::size_t>(INT_MAX)) return LIBUSB_ERROR_INVALID_PARAM;
        // The library takes a mutable buffer for both directions but only reads
        // it for OUT endpoints. An empty stream still needs a valid address.
        unsigned char empty = 0;
        unsigned char* buffer = data.empty() ? &empty : const_cast<unsigned char*>(data.data());
        return libusb_bulk_transfer(raw(handle), endpoint, buffer, static_cast<int>(data.size()), transferred,
                                    timeout_ms);
    }
};

}  // namespace

UsbApi& system_usb_api() {
    static LibusbApi api;
    return api;
}

}  // namespace platform
