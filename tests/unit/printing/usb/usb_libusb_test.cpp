// The real library on this machine, which has no USB printer attached. When
// the library cannot start here (no USB file system in a container, say), both
// operations must answer with the initialisation error.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "printing/usb/usb.h"

namespace {

constexpr std::uint16_t kVendor = 0x04b8;
constexpr std::uint16_t kProduct = 0x0202;

// What the library reports here: the error both operations must answer, or
// nothing; and whether a device with the test's ids is attached.
struct MachineState {
    std::optional<std::string> expected_error;
    bool has_test_ids = false;
};

MachineState probe_machine() {
    platform::UsbApi& api = platform::system_usb_api();
    platform::UsbContext* context = nullptr;
    if (const int result = api.init(&context); result < 0) {
        return {"Error inicializando USB: " + platform::usb_error_text(result)};
    }
    MachineState state;
    platform::UsbDeviceList list;
    if (const auto count = api.get_device_list(context, &list); count < 0) {
        state.expected_error =
            "Error listando dispositivos USB: " + platform::usb_error_text(static_cast<int>(count));
    } else {
        for (platform::UsbDevice* device : list.devices) {
            platform::UsbDeviceDescriptor descriptor;
            if (api.get_device_descriptor(device, &descriptor) == 0 && descriptor.vendor_id == kVendor &&
                descriptor.product_id == kProduct) {
                state.has_test_ids = true;
            }
        }
        api.free_device_list(list.handle, true);
    }
    api.exit(context);
    return state;
}

TEST(UsbOnThisMachine, NoPrinterIsListedAndNoneIsFoundForSending) {
    const MachineState machine = probe_machine();
    if (machine.expected_error) {
        std::printf("libusb cannot start here: %s\n", machine.expected_error->c_str());
    }

    const auto printers = printing::usb::list_usb_printers();
    const std::vector<std::uint8_t> data = {0x1b, 0x40};
    const auto sent = printing::usb::send_usb(kVendor, kProduct, data);

    if (machine.expected_error) {
        ASSERT_FALSE(printers.ok());
        EXPECT_EQ(printers.error(), *machine.expected_error);
        ASSERT_FALSE(sent.ok());
        EXPECT_EQ(sent.error(), *machine.expected_error);
        return;
    }
    ASSERT_TRUE(printers.ok()) << printers.error();
    EXPECT_THAT(*printers, ::testing::IsEmpty());
    if (machine.has_test_ids) GTEST_SKIP() << "a device 04b8:0202 is attached to this machine";
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "Dispositivo USB 04b8:0202 no encontrado");
}

}  // namespace
