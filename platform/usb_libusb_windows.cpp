// UsbApi over libusb-1.0.dll, loaded at run time: the client starts and runs
// without it, and then every USB call answers that USB is not supported.

#include <windows.h>

#include <optional>

#include "platform/usb_libusb_private.h"

namespace platform {
namespace {

template <typename Function>
bool resolve(HMODULE library, const char* name, Function& function) {
    FARPROC found = ::GetProcAddress(library, name);
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(found));
    return function != nullptr;
}

// The library's entry points, or none when the DLL or one of the required
// functions is missing. The library stays loaded for the life of the process.
std::optional<LibusbFunctions> load_libusb() {
    // The program's folder and the system's, never the current folder or
    // PATH, where anyone could leave a DLL of that name.
    HMODULE library = ::LoadLibraryExW(L"libusb-1.0.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (library == nullptr) return std::nullopt;
    LibusbFunctions f{};
    const bool complete =
        resolve(library, "libusb_init", f.init) && resolve(library, "libusb_exit", f.exit) &&
        resolve(library, "libusb_get_device_list", f.get_device_list) &&
        resolve(library, "libusb_free_device_list", f.free_device_list) &&
        resolve(library, "libusb_ref_device", f.ref_device) &&
        resolve(library, "libusb_unref_device", f.unref_device) &&
        resolve(library, "libusb_get_device_descriptor", f.get_device_descriptor) &&
        resolve(library, "libusb_get_config_descriptor", f.get_config_descriptor) &&
        resolve(library, "libusb_get_active_config_descriptor", f.get_active_config_descriptor) &&
        resolve(library, "libusb_free_config_descriptor", f.free_config_descriptor) &&
        resolve(library, "libusb_open", f.open) && resolve(library, "libusb_close", f.close) &&
        resolve(library, "libusb_claim_interface", f.claim_interface) &&
        resolve(library, "libusb_release_interface", f.release_interface) &&
        resolve(library, "libusb_control_transfer", f.control_transfer) &&
        resolve(library, "libusb_bulk_transfer", f.bulk_transfer);
    if (!complete) {
        ::FreeLibrary(library);
        return std::nullopt;
    }
    (void)resolve(library, "libusb_kernel_driver_active", f.kernel_driver_active);
    (void)resolve(library, "libusb_detach_kernel_driver", f.detach_kernel_driver);
    (void)resolve(library, "libusb_attach_kernel_driver", f.attach_kernel_driver);
    return f;
}

}  // namespace

UsbApi& system_usb_api() {
    static const std::optional<LibusbFunctions> functions = load_libusb();
    static const std::unique_ptr<UsbApi> api = make_libusb_api(functions ? &*functions : nullptr);
    return *api;
}

}  // namespace platform
