#pragma once
// A narrow interface over the few libusb 1.0 calls that the USB printer
// transport needs, so that tests can script every outcome with a fake and
// production code calls the real library. Handles are opaque; descriptors are
// plain records of our own, so that nothing above this header sees libusb.
//
// Results follow libusb: 0 (or a count) on success, a negative error code
// (UsbError) on failure.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

// libusb's error codes, with the same values.
namespace usb_error {
inline constexpr int kIo = -1;
inline constexpr int kInvalidParam = -2;
inline constexpr int kAccess = -3;
inline constexpr int kNoDevice = -4;
inline constexpr int kNotFound = -5;
inline constexpr int kBusy = -6;
inline constexpr int kTimeout = -7;
inline constexpr int kOverflow = -8;
inline constexpr int kPipe = -9;
inline constexpr int kInterrupted = -10;
inline constexpr int kNoMem = -11;
inline constexpr int kNotSupported = -12;
inline constexpr int kOther = -99;
}  // namespace usb_error

// The text of a libusb error code in libusb's own words ("Other error" for
// unknown ones), the same whether or not the library could be reached.
std::string usb_error_text(int code);

// Opaque handles: declared, never defined.
struct UsbContext;
struct UsbDevice;
struct UsbDeviceHandle;
struct UsbDeviceListHandle;

struct UsbDeviceDescriptor {
    std::uint16_t vendor_id = 0;            // idVendor
    std::uint16_t product_id = 0;           // idProduct
    std::uint8_t product_string_index = 0;  // iProduct
    std::uint8_t num_configurations = 0;    // bNumConfigurations
};

struct UsbEndpointDescriptor {
    std::uint8_t address = 0;     // bEndpointAddress
    std::uint8_t attributes = 0;  // bmAttributes
};

// One alternate setting of an interface.
struct UsbAltSetting {
    std::uint8_t interface_number = 0;   // bInterfaceNumber
    std::uint8_t alternate_setting = 0;  // bAlternateSetting
    std::uint8_t interface_class = 0;    // bInterfaceClass
    std::vector<UsbEndpointDescriptor> endpoints;
};

struct UsbInterface {
    std::vector<UsbAltSetting> alt_settings;
};

// A configuration descriptor as handed out by get_config_descriptor and
// get_active_config_descriptor; give it back with free_config_descriptor.
struct UsbConfigDescriptor {
    std::uint8_t configuration_value = 0;  // bConfigurationValue
    std::vector<UsbInterface> interfaces;
};

// The library's device list: the devices in its order, and the handle that
// free_device_list takes back.
struct UsbDeviceList {
    UsbDeviceListHandle* handle = nullptr;
    std::vector<UsbDevice*> devices;
};

class UsbApi {
public:
    virtual ~UsbApi() = default;

    // libusb_init with default options / libusb_exit.
    virtual int init(UsbContext** context) = 0;
    virtual void exit(UsbContext* context) = 0;

    // libusb_get_device_list: the number of devices, or an error.
    virtual std::ptrdiff_t get_device_list(UsbContext* context, UsbDeviceList* list) = 0;
    // libusb_free_device_list; unref_devices drops the list's references.
    virtual void free_device_list(UsbDeviceListHandle* list, bool unref_devices) = 0;

    virtual UsbDevice* ref_device(UsbDevice* device) = 0;
    virtual void unref_device(UsbDevice* device) = 0;

    virtual int get_device_descriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) = 0;
    virtual int get_config_descriptor(UsbDevice* device, std::uint8_t config_index,
                                      const UsbConfigDescriptor** config) = 0;
    virtual int get_active_config_descriptor(UsbDevice* device, const UsbConfigDescriptor** config) = 0;
    virtual void free_config_descriptor(const UsbConfigDescriptor* config) = 0;

    virtual int open(UsbDevice* device, UsbDeviceHandle** handle) = 0;
    virtual void close(UsbDeviceHandle* handle) = 0;

    // libusb_kernel_driver_active: 1 when a kernel driver holds the interface,
    // 0 when none does; kNotSupported where the system has no such drivers.
    virtual int kernel_driver_active(UsbDeviceHandle* handle, int interface_number) = 0;
    // libusb_detach_kernel_driver / libusb_attach_kernel_driver.
    virtual int detach_kernel_driver(UsbDeviceHandle* handle, int interface_number) = 0;
    virtual int attach_kernel_driver(UsbDeviceHandle* handle, int interface_number) = 0;

    virtual int claim_interface(UsbDeviceHandle* handle, int interface_number) = 0;
    virtual int release_interface(UsbDeviceHandle* handle, int interface_number) = 0;

    // libusb_control_transfer: the number of bytes transferred, or an error.
    virtual int control_transfer(UsbDeviceHandle* handle, std::uint8_t request_type, std::uint8_t request,
                                 std::uint16_t value, std::uint16_t index, std::span<std::uint8_t> data,
                                 unsigned timeout_ms) = 0;
    // libusb_bulk_transfer of data to an OUT endpoint; *transferred is set
    // on success and on failure (bytes sent before the failure).
    virtual int bulk_transfer(UsbDeviceHandle* handle, std::uint8_t endpoint,
                              std::span<const std::uint8_t> data, int* transferred, unsigned timeout_ms) = 0;
};

// The implementation that calls libusb 1.0. It keeps no state of its own.
UsbApi& system_usb_api();

}  // namespace platform
