// UsbApi over the linked libusb 1.0.

#include "platform/usb_libusb_private.h"

namespace platform {

UsbApi& system_usb_api() {
    // The directly linked libusb entry points. Aggregate initialisation follows member declaration
    // order, so this list must match LibusbFunctions. The table is static so it outlives the api
    // that refers to it.
    static const LibusbFunctions functions{
        libusb_init,
        libusb_exit,
        libusb_get_device_list,
        libusb_free_device_list,
        libusb_ref_device,
        libusb_unref_device,
        libusb_get_device_descriptor,
        libusb_get_config_descriptor,
        libusb_get_active_config_descriptor,
        libusb_free_config_descriptor,
        libusb_open,
        libusb_close,
        libusb_claim_interface,
        libusb_release_interface,
        libusb_control_transfer,
        libusb_bulk_transfer,
        libusb_kernel_driver_active,
        libusb_detach_kernel_driver,
        libusb_attach_kernel_driver,
    };
    // Built once on the first call; C++ makes that static initialisation thread-safe. Because the
    // table is never null here, this is always the real implementation.
    static const std::unique_ptr<UsbApi> api = make_libusb_api(&functions);
    return *api;
}

}  // namespace platform
