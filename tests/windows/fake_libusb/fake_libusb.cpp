// A stand-in for libusb-1.0.dll with the library's own entry points and
// records, over a scripted device list, so that the Windows USB layer can be
// tested where no USB device exists. Only what that layer calls is here.

#include "tests/windows/fake_libusb/fake_libusb.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Each libusb_init allocates a separate context, counted in state.contexts; the member only gives
// the struct a size.
struct libusb_context {
    int unused;
};

// A device record that libusb_get_device_list creates. It copies the scripted spec and holds its
// own copy of the product string, so a later fake_usb_set_devices does not change it. References
// start at 1 for the list, and unreference deletes the record at 0.
struct libusb_device {
    FakeUsbDevice spec;
    std::string product;
    int references;
};

struct libusb_device_handle {
    libusb_device* device;
    // libusb_claim_interface sets this, libusb_release_interface resets it, and libusb_close
    // checks it to adjust the counter.
    int claimed;  // interface number, or -1
};

namespace {

// The DLL's one instance of the script and the counters: the loader owns the
// library for the process, so its state is the process's too.
struct Library {
    // Guards script, products and state. It is a plain mutex, so a function that holds it must not
    // call another function here that locks it again.
    std::mutex mutex;
    std::vector<FakeUsbDevice> script;
    // Parallel to script index by index: the owned text of each device's product, empty where the
    // product pointer is null.
    std::vector<std::string> products;
    FakeUsbState state{};
};

// A function-local static, built on first use; its construction is thread-safe in C++.
Library& library() {
    static Library instance;
    return instance;
}

// Drops one reference under the lock. The last reference also lowers the devices counter and frees
// the record. Callers must not hold the mutex.
void unreference(libusb_device* device) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (--device->references == 0) {
        --lib.state.devices;
        delete device;
    }
}

// Builds a new descriptor tree on each call, one object per level, which
// libusb_free_config_descriptor frees level by level. The endpoint object is always allocated,
// even when bNumEndpoints is 0.
libusb_config_descriptor* make_config(const FakeUsbDevice& spec) {
    auto* endpoint = new libusb_endpoint_descriptor{};
    endpoint->bEndpointAddress = spec.endpoint_address;
    endpoint->bmAttributes = spec.endpoint_attributes;
    auto* setting = new libusb_interface_descriptor{};
    setting->bInterfaceNumber = 0;
    setting->bInterfaceClass = spec.interface_class;
    setting->bNumEndpoints = spec.endpoint_address != 0 ? 1 : 0;
    setting->endpoint = endpoint;
    auto* interface = new libusb_interface{};
    interface->altsetting = setting;
    interface->num_altsetting = 1;
    auto* config = new libusb_config_descriptor{};
    config->bConfigurationValue = 1;
    config->bNumInterfaces = 1;
    config->interface = interface;
    return config;
}

// A string descriptor: its length, type 3, then UTF-16LE code units.
int string_descriptor(const std::vector<std::uint16_t>& units, unsigned char* data, std::uint16_t length) {
    // Two header bytes plus two bytes per unit: one language id gives 4, and a 5-character product
    // gives 12. A buffer smaller than that gets LIBUSB_ERROR_OVERFLOW and nothing is written.
    const int size = 2 + 2 * static_cast<int>(units.size());
    if (size > length) return LIBUSB_ERROR_OVERFLOW;
    data[0] = static_cast<unsigned char>(size);
    data[1] = LIBUSB_DT_STRING;
    for (std::size_t i = 0; i < units.size(); ++i) {
        data[2 + 2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
        data[3 + 2 * i] = static_cast<unsigned char>(units[i] >> 8);
    }
    return size;
}

}  // namespace

extern "C" {

// Copies the scripted records and the product texts, so the caller's array and strings need not
// outlive the call. Lists already handed out keep their own records.
void fake_usb_set_devices(const FakeUsbDevice* devices, int count) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    lib.script.assign(devices, devices + count);
    lib.products.clear();
    for (FakeUsbDevice& device : lib.script) {
        lib.products.emplace_back(device.product != nullptr ? device.product : "");
    }
}

// Copies the counters and the last bulk write under the lock, giving a consistent snapshot.
void fake_usb_get_state(FakeUsbState* state) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    *state = lib.state;
}

}  // extern "C"

int LIBUSB_CALL libusb_init(libusb_context** context) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    ++lib.state.contexts;
    *context = new libusb_context{};
    return 0;
}

void LIBUSB_CALL libusb_exit(libusb_context* context) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    --lib.state.contexts;
    delete context;
}

// Returns a null-terminated array with a fresh record for each scripted device, each counted in
// devices. The return value is the count without the terminator. Two calls give two distinct
// records for the same scripted device.
ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context*, libusb_device*** list) {
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    auto** devices = new libusb_device*[lib.script.size() + 1];
    for (std::size_t i = 0; i < lib.script.size(); ++i) {
        devices[i] = new libusb_device{lib.script[i], lib.products[i], 1};
        ++lib.state.devices;
    }
    devices[lib.script.size()] = nullptr;
    *list = devices;
    return static_cast<ssize_t>(lib.script.size());
}

// With unref_devices set, drops the list's reference on each record; records that were opened or
// referenced elsewhere survive. The array is freed either way.
void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref_devices) {
    if (list == nullptr) return;
    if (unref_devices != 0) {
        for (libusb_device** device = list; *device != nullptr; ++device) unreference(*device);
    }
    delete[] list;
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* device) {
    std::lock_guard lock(library().mutex);
    ++device->references;
    return device;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* device) {
    unreference(device);
}

// Reads only the record's copied spec, so it takes no lock. iProduct is 2 only when a product
// string exists, the one non-zero string index that libusb_control_transfer answers.
int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
    *descriptor = {};
    descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
    descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
    descriptor->idVendor = device->spec.vendor_id;
    descriptor->idProduct = device->spec.product_id;
    descriptor->iProduct = device->spec.product != nullptr ? 2 : 0;
    descriptor->bNumConfigurations = 1;
    return 0;
}

// Only configuration index 0 exists. Each success raises config_descriptors, and
// libusb_free_config_descriptor lowers it again.
int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* device, uint8_t index,
                                             libusb_config_descriptor** config) {
    if (index != 0) return LIBUSB_ERROR_NOT_FOUND;
    std::lock_guard lock(library().mutex);
    ++library().state.config_descriptors;
    *config = make_config(device->spec);
    return 0;
}

int LIBUSB_CALL libusb_get_active_config_descriptor(libusb_device* device,
                                                    libusb_config_descriptor** config) {
    return libusb_get_config_descriptor(device, 0, config);
}

void LIBUSB_CALL libusb_free_config_descriptor(libusb_config_descriptor* config) {
    if (config == nullptr) return;
    std::lock_guard lock(library().mutex);
    --library().state.config_descriptors;
    delete config->interface->altsetting->endpoint;
    delete config->interface->altsetting;
    delete config->interface;
    delete config;
}

// Takes the device reference before locking, because libusb_ref_device locks the same mutex. The
// handle holds that reference until libusb_close.
int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
    (void)libusb_ref_device(device);
    std::lock_guard lock(library().mutex);
    ++library().state.open_handles;
    *handle = new libusb_device_handle{device, -1};
    return 0;
}

// The counters change in an inner scope so the mutex is released before unreference locks it
// again. Closing with an interface still claimed also lowers claimed_interfaces.
void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
    {
        std::lock_guard lock(library().mutex);
        --library().state.open_handles;
        if (handle->claimed >= 0) --library().state.claimed_interfaces;
    }
    unreference(handle->device);
    delete handle;
}

int LIBUSB_CALL libusb_kernel_driver_active(libusb_device_handle*, int) {
    return LIBUSB_ERROR_NOT_SUPPORTED;  // as on Windows: no kernel drivers
}

// Only interface 0 can be claimed. A second claim on the same handle succeeds without being
// counted twice.
int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int interface_number) {
    if (interface_number != 0) return LIBUSB_ERROR_NOT_FOUND;
    if (handle->claimed >= 0) return 0;
    std::lock_guard lock(library().mutex);
    handle->claimed = interface_number;
    ++library().state.claimed_interfaces;
    return 0;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int interface_number) {
    // Releasing an interface that is not claimed, including a second release, returns NOT_FOUND
    // and leaves the counter alone.
    if (handle->claimed != interface_number) return LIBUSB_ERROR_NOT_FOUND;
    std::lock_guard lock(library().mutex);
    handle->claimed = -1;
    --library().state.claimed_interfaces;
    return 0;
}

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t request_type, uint8_t request,
                                        uint16_t value, uint16_t index, unsigned char* data, uint16_t length,
                                        unsigned int) {
    // Only a standard, device-directed GET_DESCRIPTOR request for a string is answered; any other
    // request stalls with LIBUSB_ERROR_PIPE.
    const bool string_request = request_type == LIBUSB_ENDPOINT_IN &&
                                request == LIBUSB_REQUEST_GET_DESCRIPTOR && (value >> 8) == LIBUSB_DT_STRING;
    if (!string_request) return LIBUSB_ERROR_PIPE;
    // The low byte of value is the string index; the high byte, the descriptor type, was checked
    // above.
    const std::uint8_t string_index = value & 0xFF;
    if (string_index == 0) return string_descriptor({0x0409}, data, length);  // languages: US English
    // Only string 2 in language 0x0409 exists, and only when the device has a product string,
    // matching iProduct.
    if (string_index != 2 || index != 0x0409 || handle->device->spec.product == nullptr)
        return LIBUSB_ERROR_PIPE;
    const std::string& product = handle->device->product;
    // Widens each character of the product to one UTF-16 unit.
    return string_descriptor(std::vector<std::uint16_t>(product.begin(), product.end()), data, length);
}

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                     unsigned char* data, int length, int* transferred, unsigned int) {
    *transferred = 0;
    // Fails unless the handle has claimed its interface and the endpoint is the scripted one; the
    // transfer direction is not checked. On success the fake records the endpoint, the length and
    // up to the first 64 bytes, and reports the whole length as sent.
    if (handle->claimed < 0 || endpoint != handle->device->spec.endpoint_address) return LIBUSB_ERROR_IO;
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    lib.state.last_endpoint = endpoint;
    lib.state.last_length = length;
    std::memcpy(lib.state.last_bytes, data, static_cast<std::size_t>(std::min(length, 64)));
    *transferred = length;
    return 0;
}
