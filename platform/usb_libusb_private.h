#pragma once
// UsbApi over libusb 1.0, whichever way the library is reached: linked (Linux)
// or loaded at run time (Windows). Each platform hands over the library's
// entry points; everything else is shared. Private to platform, so that no
// library above sees libusb's header.

#include <libusb.h>

#include <memory>

#include "platform/usb_api.h"

namespace platform {

// The libusb entry points that UsbApi calls.
struct LibusbFunctions {
    decltype(&libusb_init) init;
    decltype(&libusb_exit) exit;
    decltype(&libusb_get_device_list) get_device_list;
    decltype(&libusb_free_device_list) free_device_list;
    decltype(&libusb_ref_device) ref_device;
    decltype(&libusb_unref_device) unref_device;
    decltype(&libusb_get_device_descriptor) get_device_descriptor;
    decltype(&libusb_get_config_descriptor) get_config_descriptor;
    decltype(&libusb_get_active_config_descriptor) get_active_config_descriptor;
    decltype(&libusb_free_config_descriptor) free_config_descriptor;
    decltype(&libusb_open) open;
    decltype(&libusb_close) close;
    decltype(&libusb_claim_interface) claim_interface;
    decltype(&libusb_release_interface) release_interface;
    decltype(&libusb_control_transfer) control_transfer;
    decltype(&libusb_bulk_transfer) bulk_transfer;
    // Absent where the system has no kernel drivers to speak of: the calls
    // then answer LIBUSB_ERROR_NOT_SUPPORTED, as libusb itself does there.
    decltype(&libusb_kernel_driver_active) kernel_driver_active;
    decltype(&libusb_detach_kernel_driver) detach_kernel_driver;
    decltype(&libusb_attach_kernel_driver) attach_kernel_driver;
};

// The UsbApi that calls `functions`, which must outlive it. Without them (the
// library could not be loaded) init fails with kNotSupported, and so no other
// call is ever reached.
std::unique_ptr<UsbApi> make_libusb_api(const LibusbFunctions* functions);

}  // namespace platform
