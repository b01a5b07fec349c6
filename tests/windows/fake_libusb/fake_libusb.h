#pragma once
// The scripting side of the fake libusb-1.0.dll that the Windows USB tests
// load in place of the real library: which devices it reports, and what it
// saw. Tests reach these functions through GetProcAddress.

#include <cstdint>

// One scripted device: one configuration with one interface of one alternate
// setting, with at most one endpoint.
struct FakeUsbDevice {
    std::uint16_t vendor_id;
    std::uint16_t product_id;
    std::uint8_t interface_class;
    std::uint8_t endpoint_address;     // 0: no endpoint
    std::uint8_t endpoint_attributes;  // 2: bulk
    const char* product;               // ASCII; null: no product string
};

// What the library holds that callers must give back, and the last bulk write.
struct FakeUsbState {
    int contexts;            // initialised and not exited
    int devices;             // device records still referenced
    int open_handles;        // opened and not closed
    int claimed_interfaces;  // claimed and not released (closing releases them too)
    int config_descriptors;  // handed out and not freed
    std::uint8_t last_endpoint;
    int last_length;
    std::uint8_t last_bytes[64];  // the first bytes of the last bulk write
};

using FakeUsbSetDevices = void (*)(const FakeUsbDevice* devices, int count);
using FakeUsbGetState = void (*)(FakeUsbState* state);

inline constexpr const char* kFakeUsbSetDevices = "fake_usb_set_devices";
inline constexpr const char* kFakeUsbGetState = "fake_usb_get_state";
