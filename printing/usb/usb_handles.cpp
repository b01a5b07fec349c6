/*
 * Opens a USB session and keeps track of claims on an open device. UsbSession::open puts the
 * context and then the device list under owners as soon as each exists, so a failed listing still
 * exits the context. claim records whether it detached a kernel driver. release_claimed and the
 * destructor use that record to attach the driver again, only after the interface has been
 * released.
 */
#include "printing/usb/usb_handles.h"

#include "core/panic.h"
#include "printing/usb/usb.h"

namespace printing::usb {

core::Result<UsbSession> UsbSession::open(platform::UsbApi& api) {
    platform::UsbContext* raw_context = nullptr;
    if (const int result = api.init(&raw_context); result < 0) {
        return core::make_error("Error inicializando USB: " + platform::usb_error_text(result));
    }
    OwnedContext context(api, raw_context);

    platform::UsbDeviceList list;
    // A negative count is the library's error code, narrowed to int for its text.
    if (const auto count = api.get_device_list(context.get(), &list); count < 0) {
        return core::make_error("Error listando dispositivos USB: " +
                                platform::usb_error_text(static_cast<int>(count)));
    }
    OwnedDeviceList owned_list(api, list.handle);
    // The owners are moved into the session; the moved-from ones hold null and release nothing.
    return UsbSession(std::move(context), std::move(owned_list), std::move(list.devices));
}

OpenUsbDevice::~OpenUsbDevice() {
    // A driver cannot take an interface that is still claimed.
    if (claimed_ && api_.release_interface(handle_, claimed_->interface_number) >= 0)
        reattach_driver(*claimed_);
    // The handle is closed even when releasing the interface fails.
    api_.close(handle_);
}

int OpenUsbDevice::claim(int interface_number) {
    // Only one interface may be claimed per device at a time.
    if (claimed_) core::panic("a USB interface is already claimed on this device");
    // Where the system cannot tell (or has no kernel drivers), the claim goes ahead.
    const Claim claim{interface_number, api_.kernel_driver_active(handle_, interface_number) == 1};
    // A driver is detached only when the system reports it active, and a failed detach is returned
    // before any claim is tried.
    if (claim.driver_detached) {
        if (const int detached = api_.detach_kernel_driver(handle_, interface_number); detached < 0)
            return detached;
    }
    const int result = api_.claim_interface(handle_, interface_number);
    if (result < 0) {
        // When the claim fails, a driver detached for it is attached again right away, because no
        // release will follow.
        reattach_driver(claim);
        return result;
    }
    // Nothing is recorded after a failure, so the destructor never releases an interface that was
    // not claimed.
    claimed_ = claim;
    return result;
}

int OpenUsbDevice::release_claimed() {
    if (!claimed_) core::panic("no USB interface is claimed on this device");
    const int result = api_.release_interface(handle_, claimed_->interface_number);
    if (result >= 0) {
        reattach_driver(*claimed_);
        claimed_.reset();
    }
    return result;
}

void OpenUsbDevice::reattach_driver(const Claim& claim) {
    // The attach result is dropped, so the caller's answer does not depend on it.
    if (claim.driver_detached) (void)api_.attach_kernel_driver(handle_, claim.interface_number);
}

}  // namespace printing::usb
