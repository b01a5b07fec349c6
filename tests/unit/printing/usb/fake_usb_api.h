#pragma once
// A scripted UsbApi: devices with descriptors, configurations, replies and
// failures set up by the test, and a log of every call in order. It also
// keeps the resources the code under test holds as a stack, so that a release
// out of order, a misuse or anything left held shows up in violations() and
// held().

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/usb_api.h"

namespace usb_test {

// A control-transfer reply: an error code, or the bytes the device sends.
struct ControlReply {
    int error = 0;
    std::vector<std::uint8_t> bytes;
};

ControlReply reply_bytes(std::vector<std::uint8_t> bytes);
ControlReply reply_error(int code);
// A well-formed string descriptor reply (length byte, type 3, UTF-16LE units).
ControlReply reply_string(const std::u16string& text);
ControlReply reply_languages(const std::vector<std::uint16_t>& languages);

struct FakeConfig {
    int read_error = 0;  // get_config_descriptor answers this when negative
    platform::UsbConfigDescriptor descriptor;
};

struct BulkOutcome {
    int result = 0;
    int transferred = 0;
};

struct FakeDevice {
    std::string name;
    int descriptor_error = 0;
    platform::UsbDeviceDescriptor descriptor;
    std::vector<FakeConfig> configurations;
    std::size_t active_configuration = 0;
    int active_config_error = 0;
    int open_error = 0;
    // Interfaces a kernel driver holds: claiming one fails as busy until the
    // driver is detached.
    std::set<int> kernel_drivers;
    int kernel_driver_query_error = 0;  // kernel_driver_active answers this when negative
    int detach_error = 0;
    int claim_error = 0;
    // Results of successive release_interface calls; 0 once they run out.
    std::deque<int> release_results;
    // Replies by (wValue, wIndex); a request without one stalls (pipe error).
    std::map<std::pair<std::uint16_t, std::uint16_t>, ControlReply> control_replies;
    // Absent: the device accepts the whole stream.
    std::optional<BulkOutcome> bulk;
};

// Interface 0, printer class, with a bulk IN 0x82 and a bulk OUT 0x01 endpoint.
platform::UsbAltSetting printer_alt_setting(std::uint8_t interface_number = 0,
                                            std::uint8_t out_address = 0x01);
// A configuration of one interface with the given alternate settings.
platform::UsbConfigDescriptor config_of(std::vector<platform::UsbAltSetting> alt_settings);
// A printer with one configuration, language 0x0409 and the product string
// "TM-T20" at index 2.
FakeDevice printer_device(std::string name, std::uint16_t vendor_id, std::uint16_t product_id);
// Puts a vendor-specific copy of the device's configuration in front, as the
// active configuration 0, so that the printer class is found only in the second.
void put_printer_class_in_second_configuration(FakeDevice& device);
// Puts config before the device's configurations, as its index 0.
void put_configuration_first(FakeDevice& device, const FakeConfig& config);
// A device with one configuration holding one interface of class 3 (HID).
FakeDevice other_device(std::string name, std::uint16_t vendor_id, std::uint16_t product_id);

class FakeUsbApi final : public platform::UsbApi {
public:
    FakeUsbApi();
    ~FakeUsbApi() override;

    // Scripted before the call under test.
    int init_error = 0;
    std::ptrdiff_t list_error = 0;
    std::vector<FakeDevice> devices;

    // Every call in order, e.g. "open printer", "close printer".
    const std::vector<std::string>& calls() const { return calls_; }
    // The calls that give something back: release_interface,
    // attach_kernel_driver, close, unref_device, free_device_list and exit.
    std::vector<std::string> release_calls() const;
    // The data of each bulk transfer.
    const std::vector<std::vector<std::uint8_t>>& bulk_data() const { return bulk_data_; }
    // Misuses seen: releases out of order, use of released handles, ...
    const std::vector<std::string>& violations() const { return violations_; }
    // What is still held, most recent last.
    std::vector<std::string> held() const { return held_; }

    int init(platform::UsbContext** context) override;
    void exit(platform::UsbContext* context) override;
    std::ptrdiff_t get_device_list(platform::UsbContext* context, platform::UsbDeviceList* list) override;
    void free_device_list(platform::UsbDeviceListHandle* list, bool unref_devices) override;
    platform::UsbDevice* ref_device(platform::UsbDevice* device) override;
    void unref_device(platform::UsbDevice* device) override;
    int get_device_descriptor(platform::UsbDevice* device,
                              platform::UsbDeviceDescriptor* descriptor) override;
    int get_config_descriptor(platform::UsbDevice* device, std::uint8_t config_index,
                              const platform::UsbConfigDescriptor** config) override;
    int get_active_config_descriptor(platform::UsbDevice* device,
                                     const platform::UsbConfigDescriptor** config) override;
    void free_config_descriptor(const platform::UsbConfigDescriptor* config) override;
    int open(platform::UsbDevice* device, platform::UsbDeviceHandle** handle) override;
    void close(platform::UsbDeviceHandle* handle) override;
    int kernel_driver_active(platform::UsbDeviceHandle* handle, int interface_number) override;
    int detach_kernel_driver(platform::UsbDeviceHandle* handle, int interface_number) override;
    int attach_kernel_driver(platform::UsbDeviceHandle* handle, int interface_number) override;
    int claim_interface(platform::UsbDeviceHandle* handle, int interface_number) override;
    int release_interface(platform::UsbDeviceHandle* handle, int interface_number) override;
    int control_transfer(platform::UsbDeviceHandle* handle, std::uint8_t request_type, std::uint8_t request,
                         std::uint16_t value, std::uint16_t index, std::span<std::uint8_t> data,
                         unsigned timeout_ms) override;
    int bulk_transfer(platform::UsbDeviceHandle* handle, std::uint8_t endpoint,
                      std::span<const std::uint8_t> data, int* transferred, unsigned timeout_ms) override;

private:
    struct OpenHandle {
        std::size_t device;
        bool open = true;
        std::optional<int> claimed;
    };

    FakeDevice* device_of(platform::UsbDevice* device, const char* call);
    OpenHandle* handle_of(platform::UsbDeviceHandle* handle, const char* call);
    // handle_of, and the call logged as "{call} {device} {interface}".
    OpenHandle* interface_call(platform::UsbDeviceHandle* handle, const char* call, int interface_number);
    void log(std::string call) { calls_.push_back(std::move(call)); }
    void violation(std::string text) { violations_.push_back(std::move(text)); }
    void acquire(std::string resource) { held_.push_back(std::move(resource)); }
    // Drops resource, which must be the one acquired last.
    void release(const std::string& resource);
    const platform::UsbConfigDescriptor* hand_out_config(const platform::UsbConfigDescriptor& config,
                                                         std::string label);

    int context_token_ = 0;
    int list_token_ = 0;
    bool context_live_ = false;
    bool list_live_ = false;
    std::vector<int> refs_;
    std::deque<OpenHandle> handles_;
    std::map<const platform::UsbConfigDescriptor*,
             std::pair<std::unique_ptr<platform::UsbConfigDescriptor>, std::string>>
        configs_;
    std::vector<std::string> calls_;
    std::vector<std::vector<std::uint8_t>> bulk_data_;
    std::vector<std::string> violations_;
    std::vector<std::string> held_;
};

}  // namespace usb_test
