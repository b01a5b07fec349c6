#pragma once
// Owners of the USB resources of one call. Declared in the order of
// acquisition (context, device list, device reference, open device), they are
// released in the reverse order; an open device releases the interface it still
// holds claimed before it closes.

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/result.h"
#include "platform/usb_api.h"

namespace printing::usb {

// One resource handle and the call that gives it back.
template <typename Handle, typename Release>
class UsbOwned {
public:
    UsbOwned(platform::UsbApi& api, Handle handle) : api_(&api), handle_(handle) {}
    UsbOwned(UsbOwned&& other) noexcept : api_(other.api_), handle_(std::exchange(other.handle_, nullptr)) {}
    UsbOwned& operator=(UsbOwned&&) = delete;
    UsbOwned(const UsbOwned&) = delete;
    UsbOwned& operator=(const UsbOwned&) = delete;
    ~UsbOwned() {
        if (handle_ != nullptr) Release{}(*api_, handle_);
    }

    Handle get() const { return handle_; }

private:
    platform::UsbApi* api_;
    Handle handle_;
};

struct ExitContext {
    void operator()(platform::UsbApi& api, platform::UsbContext* context) const { api.exit(context); }
};
struct FreeDeviceList {
    void operator()(platform::UsbApi& api, platform::UsbDeviceListHandle* list) const {
        api.free_device_list(list, /*unref_devices=*/true);
    }
};
struct UnrefDevice {
    void operator()(platform::UsbApi& api, platform::UsbDevice* device) const { api.unref_device(device); }
};
struct FreeConfig {
    void operator()(platform::UsbApi& api, const platform::UsbConfigDescriptor* config) const {
        api.free_config_descriptor(config);
    }
};

using OwnedContext = UsbOwned<platform::UsbContext*, ExitContext>;
using OwnedDeviceList = UsbOwned<platform::UsbDeviceListHandle*, FreeDeviceList>;
using OwnedDeviceRef = UsbOwned<platform::UsbDevice*, UnrefDevice>;
using OwnedConfig = UsbOwned<const platform::UsbConfigDescriptor*, FreeConfig>;

// A context of its own and its device list: the start of every USB call.
class UsbSession {
public:
    // Fails with "Error inicializando USB: ..." or "Error listando dispositivos USB: ...".
    static core::Result<UsbSession> open(platform::UsbApi& api);

    std::span<platform::UsbDevice* const> devices() const { return devices_; }

private:
    UsbSession(OwnedContext context, OwnedDeviceList list, std::vector<platform::UsbDevice*> devices)
        : context_(std::move(context)), list_(std::move(list)), devices_(std::move(devices)) {}

    // Member order is release order reversed: the list goes before the context.
    OwnedContext context_;
    OwnedDeviceList list_;
    std::vector<platform::UsbDevice*> devices_;
};

// An open device and the one interface the call may have claimed on it. A
// kernel driver that holds the interface (the system's printer driver) would
// make the claim fail: it is detached for the claim and attached again once
// the interface is released.
class OpenUsbDevice {
public:
    OpenUsbDevice(platform::UsbApi& api, platform::UsbDeviceHandle* handle) : api_(api), handle_(handle) {}
    OpenUsbDevice(const OpenUsbDevice&) = delete;
    OpenUsbDevice& operator=(const OpenUsbDevice&) = delete;
    // Releases a still-claimed interface and gives a detached driver back
    // (their results do not matter any more), then closes.
    ~OpenUsbDevice();

    platform::UsbDeviceHandle* get() const { return handle_; }

    // The library's result (of the detach, when that fails); a claimed
    // interface is kept until released.
    int claim(int interface_number);
    // Releases the claimed interface, then attaches a driver detached for it;
    // on failure it stays claimed, so that closing tries once more.
    int release_claimed();

private:
    struct Claim {
        int interface_number;
        bool driver_detached;
    };

    // Gives the interface back to the kernel driver detached for it; the
    // result does not change the call's answer.
    void reattach_driver(const Claim& claim);

    platform::UsbApi& api_;
    platform::UsbDeviceHandle* handle_;
    std::optional<Claim> claimed_;
};

}  // namespace printing::usb
