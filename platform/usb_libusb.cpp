// UsbApi over libusb 1.0's entry points. The opaque handles are libusb's own
// pointers; only configuration descriptors are copied into our records, and
// the copy lives until free_config_descriptor gives the library's descriptor back.

#include "platform/usb_libusb_private.h"

#include <climits>
#include <memory>

namespace platform {
namespace {

// Results are passed through from libusb unchanged, so these constants must equal libusb's; any
// mismatch stops the build.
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

// The opaque handles are libusb's pointers reinterpreted in both directions; nothing here
// dereferences them as our own types.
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
    // Kept only so free_config_descriptor can return it to the library; the copied vectors never
    // point into it.
    libusb_config_descriptor* library_descriptor = nullptr;
};

// Deep-copies interfaces, alternate settings and endpoints into vectors. It returns a heap
// LibusbConfig as its base pointer, which only free_config_descriptor may release. Example: 2
// interfaces, the first with 2 alternate settings of 3 endpoints each, gives interfaces.size() 2,
// interfaces[0].alt_settings.size() 2 and each endpoints.size() 3.
const UsbConfigDescriptor* copy_config(libusb_config_descriptor* source) {
    auto config = std::make_unique<LibusbConfig>();
    config->library_descriptor = source;
    config->configuration_value = source->bConfigurationValue;
    // Every vector is sized before its loop, so the indexed writes below stay within bounds.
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
                // Only the address and attributes of each endpoint are kept.
                to.endpoints[static_cast<std::size_t>(e)] = {from.endpoint[e].bEndpointAddress,
                                                             from.endpoint[e].bmAttributes};
            }
        }
    }
    // Ownership of the copy passes to the caller.
    return config.release();
}

class LibusbApi final : public UsbApi {
public:
    // Stores a reference, not a copy, so the function table must outlive this object.
    explicit LibusbApi(const LibusbFunctions& functions) : functions_(functions) {}

    int init(UsbContext** context) override {
        libusb_context* created = nullptr;
        // The context is written back even on failure, holding whatever libusb left in created.
        const int result = functions_.init(&created);
        *context = reinterpret_cast<UsbContext*>(created);
        return result;
    }

    void exit(UsbContext* context) override { functions_.exit(raw(context)); }

    std::ptrdiff_t get_device_list(UsbContext* context, UsbDeviceList* list) override {
        libusb_device** devices = nullptr;
        const std::ptrdiff_t count = functions_.get_device_list(raw(context), &devices);
        // The list is reset first, so on an error its handle is null and its devices are empty.
        list->handle = nullptr;
        list->devices.clear();
        if (count < 0) return count;
        // The library's array is kept as the handle so free_device_list can return it. Example: a
        // count of 3 copies devices[0..2] in the library's order.
        list->handle = reinterpret_cast<UsbDeviceListHandle*>(devices);
        list->devices.reserve(static_cast<std::size_t>(count));
        for (std::ptrdiff_t i = 0; i < count; ++i) list->devices.push_back(wrap(devices[i]));
        return count;
    }

    void free_device_list(UsbDeviceListHandle* list, bool unref_devices) override {
        // Converts the flag to the int libusb takes.
        functions_.free_device_list(reinterpret_cast<libusb_device**>(list), unref_devices ? 1 : 0);
    }

    UsbDevice* ref_device(UsbDevice* device) override { return wrap(functions_.ref_device(raw(device))); }
    void unref_device(UsbDevice* device) override { functions_.unref_device(raw(device)); }

    int get_device_descriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) override {
        libusb_device_descriptor source{};
        const int result = functions_.get_device_descriptor(raw(device), &source);
        // On failure the caller's descriptor is left untouched.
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
        // On failure *config is null and nothing is copied, so there is nothing to free.
        const int result = functions_.get_config_descriptor(raw(device), config_index, &source);
        *config = result < 0 ? nullptr : copy_config(source);
        return result;
    }

    int get_active_config_descriptor(UsbDevice* device, const UsbConfigDescriptor** config) override {
        libusb_config_descriptor* source = nullptr;
        const int result = functions_.get_active_config_descriptor(raw(device), &source);
        *config = result < 0 ? nullptr : copy_config(source);
        return result;
    }

    void free_config_descriptor(const UsbConfigDescriptor* config) override {
        // A null pointer is accepted and does nothing.
        if (config == nullptr) return;
        // The downcast holds only for pointers made by copy_config. The library's descriptor is
        // freed first, then our copy is deleted when owned leaves scope.
        std::unique_ptr<const LibusbConfig> owned(static_cast<const LibusbConfig*>(config));
        functions_.free_config_descriptor(owned->library_descriptor);
    }

    int open(UsbDevice* device, UsbDeviceHandle** handle) override {
        libusb_device_handle* opened = nullptr;
        const int result = functions_.open(raw(device), &opened);
        *handle = reinterpret_cast<UsbDeviceHandle*>(opened);
        return result;
    }

    void close(UsbDeviceHandle* handle) override { functions_.close(raw(handle)); }

    int kernel_driver_active(UsbDeviceHandle* handle, int interface_number) override {
        // These three entries may be absent from the table; then the call reports kNotSupported,
        // as the interface promises where the system has no kernel drivers.
        if (functions_.kernel_driver_active == nullptr) return LIBUSB_ERROR_NOT_SUPPORTED;
        return functions_.kernel_driver_active(raw(handle), interface_number);
    }

    int detach_kernel_driver(UsbDeviceHandle* handle, int interface_number) override {
        if (functions_.detach_kernel_driver == nullptr) return LIBUSB_ERROR_NOT_SUPPORTED;
        return functions_.detach_kernel_driver(raw(handle), interface_number);
    }

    int attach_kernel_driver(UsbDeviceHandle* handle, int interface_number) override {
        if (functions_.attach_kernel_driver == nullptr) return LIBUSB_ERROR_NOT_SUPPORTED;
        return functions_.attach_kernel_driver(raw(handle), interface_number);
    }

    int claim_interface(UsbDeviceHandle* handle, int interface_number) override {
        return functions_.claim_interface(raw(handle), interface_number);
    }

    int release_interface(UsbDeviceHandle* handle, int interface_number) override {
        return functions_.release_interface(raw(handle), interface_number);
    }

    int control_transfer(UsbDeviceHandle* handle, std::uint8_t request_type, std::uint8_t request,
                         std::uint16_t value, std::uint16_t index, std::span<std::uint8_t> data,
                         unsigned timeout_ms) override {
        // wLength is 16 bits wide.
        if (data.size() > 0xFFFF) return LIBUSB_ERROR_INVALID_PARAM;
        // The size check guarantees this cast cannot truncate: 65535 bytes pass, while 65536 are
        // rejected above.
        return functions_.control_transfer(raw(handle), request_type, request, value, index, data.data(),
                                           static_cast<std::uint16_t>(data.size()), timeout_ms);
    }

    // transferred is zeroed first, so a rejected length still reports 0 bytes sent.
    int bulk_transfer(UsbDeviceHandle* handle, std::uint8_t endpoint, std::span<const std::uint8_t> data,
                      int* transferred, unsigned timeout_ms) override {
        *transferred = 0;
        // The library counts in int; a longer stream cannot be described to it.
        if (data.size() > static_cast<std::size_t>(INT_MAX)) return LIBUSB_ERROR_INVALID_PARAM;
        // The library takes a mutable buffer for both directions but only reads
        // it for OUT endpoints. An empty stream still needs a valid address.
        unsigned char empty = 0;
        unsigned char* buffer = data.empty() ? &empty : const_cast<unsigned char*>(data.data());
        return functions_.bulk_transfer(raw(handle), endpoint, buffer, static_cast<int>(data.size()),
                                        transferred, timeout_ms);
    }

private:
    const LibusbFunctions& functions_;
};

// What stands in for a library that could not be loaded: nothing gets past init.
class MissingLibusb final : public UsbApi {
public:
    // Fails with kNotSupported and a null context. Every method that has an out-parameter clears
    // it, so callers never read an unset pointer or count.
    int init(UsbContext** context) override {
        *context = nullptr;
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    void exit(UsbContext*) override {}
    std::ptrdiff_t get_device_list(UsbContext*, UsbDeviceList* list) override {
        *list = {};
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    void free_device_list(UsbDeviceListHandle*, bool) override {}
    // Returns its argument unchanged, as there is no reference count to raise.
    UsbDevice* ref_device(UsbDevice* device) override { return device; }
    void unref_device(UsbDevice*) override {}
    int get_device_descriptor(UsbDevice*, UsbDeviceDescriptor*) override {
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    int get_config_descriptor(UsbDevice*, std::uint8_t, const UsbConfigDescriptor** config) override {
        *config = nullptr;
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    int get_active_config_descriptor(UsbDevice*, const UsbConfigDescriptor** config) override {
        *config = nullptr;
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    void free_config_descriptor(const UsbConfigDescriptor*) override {}
    int open(UsbDevice*, UsbDeviceHandle** handle) override {
        *handle = nullptr;
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    void close(UsbDeviceHandle*) override {}
    int kernel_driver_active(UsbDeviceHandle*, int) override { return LIBUSB_ERROR_NOT_SUPPORTED; }
    int detach_kernel_driver(UsbDeviceHandle*, int) override { return LIBUSB_ERROR_NOT_SUPPORTED; }
    int attach_kernel_driver(UsbDeviceHandle*, int) override { return LIBUSB_ERROR_NOT_SUPPORTED; }
    int claim_interface(UsbDeviceHandle*, int) override { return LIBUSB_ERROR_NOT_SUPPORTED; }
    int release_interface(UsbDeviceHandle*, int) override { return LIBUSB_ERROR_NOT_SUPPORTED; }
    int control_transfer(UsbDeviceHandle*, std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t,
                         std::span<std::uint8_t>, unsigned) override {
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    int bulk_transfer(UsbDeviceHandle*, std::uint8_t, std::span<const std::uint8_t>, int* transferred,
                      unsigned) override {
        *transferred = 0;
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
};

}  // namespace

// A null table selects MissingLibusb. The caller owns the returned object, while LibusbApi only
// refers to *functions.
std::unique_ptr<UsbApi> make_libusb_api(const LibusbFunctions* functions) {
    if (functions == nullptr) return std::make_unique<MissingLibusb>();
    return std::make_unique<LibusbApi>(*functions);
}

}  // namespace platform
