// The Windows USB layer over libusb-1.0.dll, here the fake one built beside
// this program (tests/windows/fake_libusb), which the layer loads by name.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/usb_api.h"
#include "tests/windows/fake_libusb/fake_libusb.h"

namespace {

using platform::UsbApi;

template <typename Function>
Function fake_function(const char* name) {
    // The same module that the layer loads: the one beside this program.
    HMODULE library = ::LoadLibraryW(L"libusb-1.0.dll");
    EXPECT_NE(library, nullptr);
    FARPROC found = library != nullptr ? ::GetProcAddress(library, name) : nullptr;
    EXPECT_NE(found, nullptr) << name;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

FakeUsbState fake_state() {
    FakeUsbState state{};
    fake_function<FakeUsbGetState>(kFakeUsbGetState)(&state);
    return state;
}

const FakeUsbDevice kDevices[] = {
    {0x046D, 0xC52B, 3, 0x81, 3, "Receiver"},  // a keyboard receiver: interrupt IN
    {0x04B8, 0x0202, 7, 0x01, 2, "TM-T20"},    // a receipt printer: bulk OUT
    {0x0416, 0x5011, 7, 0x02, 2, nullptr},     // a printer without a product string
};

class UsbOverLibusbDll : public testing::Test {
protected:
    void SetUp() override {
        fake_function<FakeUsbSetDevices>(kFakeUsbSetDevices)(kDevices, static_cast<int>(std::size(kDevices)));
        ASSERT_EQ(usb_.init(&context_), 0);
        ASSERT_NE(context_, nullptr);
    }
    void TearDown() override {
        if (context_ != nullptr) usb_.exit(context_);
        // Whatever the layer took from the library, it gave back.
        const FakeUsbState state = fake_state();
        EXPECT_EQ(state.contexts, 0);
        EXPECT_EQ(state.devices, 0);
        EXPECT_EQ(state.open_handles, 0);
        EXPECT_EQ(state.claimed_interfaces, 0);
        EXPECT_EQ(state.config_descriptors, 0);
    }

    UsbApi& usb_ = platform::system_usb_api();
    platform::UsbContext* context_ = nullptr;
};

TEST_F(UsbOverLibusbDll, ListsTheDevicesWithTheirDescriptors) {
    platform::UsbDeviceList list;
    ASSERT_EQ(usb_.get_device_list(context_, &list), 3);
    ASSERT_EQ(list.devices.size(), 3u);
    for (std::size_t i = 0; i < list.devices.size(); ++i) {
        platform::UsbDeviceDescriptor descriptor;
        ASSERT_EQ(usb_.get_device_descriptor(list.devices[i], &descriptor), 0);
        EXPECT_EQ(descriptor.vendor_id, kDevices[i].vendor_id) << i;
        EXPECT_EQ(descriptor.product_id, kDevices[i].product_id) << i;
        EXPECT_EQ(descriptor.num_configurations, 1) << i;
        EXPECT_EQ(descriptor.product_string_index != 0, kDevices[i].product != nullptr) << i;

        const platform::UsbConfigDescriptor* config = nullptr;
        ASSERT_EQ(usb_.get_config_descriptor(list.devices[i], 0, &config), 0);
        ASSERT_EQ(config->interfaces.size(), 1u);
        const platform::UsbAltSetting& setting = config->interfaces[0].alt_settings.at(0);
        EXPECT_EQ(setting.interface_class, kDevices[i].interface_class) << i;
        ASSERT_EQ(setting.endpoints.size(), 1u);
        EXPECT_EQ(setting.endpoints[0].address, kDevices[i].endpoint_address) << i;
        EXPECT_EQ(setting.endpoints[0].attributes, kDevices[i].endpoint_attributes) << i;
        usb_.free_config_descriptor(config);
    }
    const platform::UsbConfigDescriptor* missing = nullptr;
    EXPECT_EQ(usb_.get_config_descriptor(list.devices[0], 1, &missing), platform::usb_error::kNotFound);
    EXPECT_EQ(missing, nullptr);
    usb_.free_device_list(list.handle, true);
}

TEST_F(UsbOverLibusbDll, ReadsTheProductStringThroughControlTransfers) {
    platform::UsbDeviceList list;
    ASSERT_EQ(usb_.get_device_list(context_, &list), 3);
    platform::UsbDeviceHandle* handle = nullptr;
    ASSERT_EQ(usb_.open(list.devices[1], &handle), 0);
    std::array<std::uint8_t, 255> reply{};
    // The language list, then the product string in its first language.
    ASSERT_EQ(usb_.control_transfer(handle, 0x80, 6, 0x0300, 0, reply, 500), 4);
    EXPECT_EQ(reply[2] | reply[3] << 8, 0x0409);
    const int length = usb_.control_transfer(handle, 0x80, 6, 0x0302, 0x0409, reply, 500);
    ASSERT_EQ(length, 2 + 2 * 6);
    std::string product;
    for (int i = 2; i < length; i += 2)
        product.push_back(static_cast<char>(reply[static_cast<std::size_t>(i)]));
    EXPECT_EQ(product, "TM-T20");
    // Windows has no kernel drivers to detach: the layer says so, whether or
    // not the library has the calls.
    EXPECT_EQ(usb_.kernel_driver_active(handle, 0), platform::usb_error::kNotSupported);
    EXPECT_EQ(usb_.detach_kernel_driver(handle, 0), platform::usb_error::kNotSupported);
    usb_.close(handle);
    usb_.free_device_list(list.handle, true);
}

TEST_F(UsbOverLibusbDll, BulkTransferHandsTheWholeStreamToTheEndpoint) {
    platform::UsbDeviceList list;
    ASSERT_EQ(usb_.get_device_list(context_, &list), 3);
    platform::UsbDevice* printer = usb_.ref_device(list.devices[1]);
    usb_.free_device_list(list.handle, true);  // the reference keeps the printer

    platform::UsbDeviceHandle* handle = nullptr;
    ASSERT_EQ(usb_.open(printer, &handle), 0);
    ASSERT_EQ(usb_.claim_interface(handle, 0), 0);
    const std::vector<std::uint8_t> ticket = {0x1B, 0x40, 'H', 'o', 'l', 'a', '\n', 0x1D, 0x56, 0x00};
    int transferred = -1;
    ASSERT_EQ(usb_.bulk_transfer(handle, 0x01, ticket, &transferred, 10000), 0);
    EXPECT_EQ(transferred, static_cast<int>(ticket.size()));
    const FakeUsbState state = fake_state();
    EXPECT_EQ(state.last_endpoint, 0x01);
    ASSERT_EQ(state.last_length, static_cast<int>(ticket.size()));
    EXPECT_TRUE(std::equal(ticket.begin(), ticket.end(), state.last_bytes));
    EXPECT_EQ(usb_.release_interface(handle, 0), 0);

    // An empty stream is still one transfer, of length 0.
    ASSERT_EQ(usb_.claim_interface(handle, 0), 0);
    ASSERT_EQ(usb_.bulk_transfer(handle, 0x01, {}, &transferred, 10000), 0);
    EXPECT_EQ(transferred, 0);
    EXPECT_EQ(fake_state().last_length, 0);
    usb_.close(handle);  // releases the claimed interface too
    usb_.unref_device(printer);
}

}  // namespace
