/*
 * Fakes the platform USB calls and provides builders for the devices it serves. The handles it
 * gives out are addresses of the fake's own objects: a token for the context and for the device
 * list, entries of devices and handles_, and heap copies for configuration descriptors. Each call
 * maps its handle back by address and reports an unknown or dead one through violation. Resources
 * are acquired by name, and release checks them against held_ as a stack, so the code under test
 * must give things back in reverse order of taking them, ending with the context. Every call is
 * logged as text, and release_calls filters that log.
 */
#include "tests/unit/printing/usb/fake_usb_api.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace usb_test {
namespace {

namespace e = platform::usb_error;

// Writes 0x followed by at least `digits` lowercase hex digits: hex(0x21, 2) gives "0x21" and
// hex(0x300, 4) gives "0x0300", the form seen in control_transfer log lines.
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

}  // namespace

// A zero result with a payload; reply_error gives a negative code and no bytes.
ControlReply reply_bytes(std::vector<std::uint8_t> bytes) {
    return ControlReply{0, std::move(bytes)};
}

ControlReply reply_error(int code) {
    return ControlReply{code, {}};
}

// Lays out a string reply: a length byte of 2 plus 2 per unit, the byte 3, then each UTF-16 unit
// low byte first, so six units give 14 bytes. The length byte can only hold texts of up to 126
// units.
ControlReply reply_string(const std::u16string& text) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(2 + 2 * text.size()), 3};
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return reply_bytes(std::move(bytes));
}

// Reuses the string layout with each id as one unit: {0x0409} gives 4, 3, 0x09, 0x04.
ControlReply reply_languages(const std::vector<std::uint16_t>& languages) {
    return reply_string(std::u16string(languages.begin(), languages.end()));
}

// Class 7, with two endpoints of which the second is at out_address.
platform::UsbAltSetting printer_alt_setting(std::uint8_t interface_number, std::uint8_t out_address) {
    platform::UsbAltSetting alt;
    alt.interface_number = interface_number;
    alt.interface_class = 7;
    alt.endpoints = {{0x82, 0x02}, {out_address, 0x02}};
    return alt;
}

// One interface holding all the given alternate settings, under configuration value 1.
platform::UsbConfigDescriptor config_of(std::vector<platform::UsbAltSetting> alt_settings) {
    platform::UsbConfigDescriptor config;
    config.configuration_value = 1;
    config.interfaces.push_back({std::move(alt_settings)});
    return config;
}

// Answers two control requests, keyed by value and index: the language list at index 0 and a
// product string for language 0x0409. Any other request gets kPipe.
FakeDevice printer_device(std::string name, std::uint16_t vendor_id, std::uint16_t product_id) {
    FakeDevice device;
    device.name = std::move(name);
    device.descriptor = {vendor_id, product_id, 2, 1};
    device.configurations = {{0, config_of({printer_alt_setting()})}};
    device.control_replies[{0x0300, 0}] = reply_languages({0x0409});
    device.control_replies[{0x0302, 0x0409}] = reply_string(u"TM-T20");
    return device;
}

// The copy of configuration 0 gets class 0xff in every alternate setting and goes first. The
// original moves to index 1, and the active configuration, index 0, is the copy.
void put_printer_class_in_second_configuration(FakeDevice& device) {
    FakeConfig vendor_specific = device.configurations.at(0);
    for (auto& interface : vendor_specific.descriptor.interfaces) {
        for (auto& alt : interface.alt_settings) alt.interface_class = 0xff;
    }
    put_configuration_first(device, vendor_specific);
    device.active_configuration = 0;
}

void put_configuration_first(FakeDevice& device, const FakeConfig& config) {
    // Copied into a new list, never moved along within one: GCC 12 at -O3
    // takes the moves for possible null dereferences.
    std::vector<FakeConfig> configurations{config};
    for (const FakeConfig& each : device.configurations) configurations.emplace_back(each);
    device.configurations.swap(configurations);
    // num_configurations follows the new count, so the descriptor and the list agree.
    device.descriptor.num_configurations = static_cast<std::uint8_t>(device.configurations.size());
}

// A class 3 device with one endpoint and no control replies, so any string request to it fails
// with kPipe.
FakeDevice other_device(std::string name, std::uint16_t vendor_id, std::uint16_t product_id) {
    FakeDevice device;
    device.name = std::move(name);
    device.descriptor = {vendor_id, product_id, 2, 1};
    platform::UsbAltSetting hid;
    hid.interface_class = 3;
    hid.endpoints = {{0x81, 0x03}};
    device.configurations = {{0, config_of({hid})}};
    return device;
}

FakeUsbApi::FakeUsbApi() = default;
FakeUsbApi::~FakeUsbApi() = default;

// rfind(kind, 0) == 0 is a prefix test. "free_device_list" and "exit" carry no trailing space, so
// both free modes match, and the log order is kept.
std::vector<std::string> FakeUsbApi::release_calls() const {
    std::vector<std::string> releases;
    for (const auto& call : calls_) {
        for (const char* kind : {"release_interface ", "attach_kernel_driver ", "close ", "unref_device ",
                                 "free_device_list", "exit"}) {
            if (call.rfind(kind, 0) == 0) releases.push_back(call);
        }
    }
    return releases;
}

// Releasing anything but the top of held_ is reported. The most recent matching entry is then
// erased anyway, so one misordered release does not spoil later checks. std::next(it).base() turns
// the reverse iterator into a forward one at the same element.
void FakeUsbApi::release(const std::string& resource) {
    if (held_.empty() || held_.back() != resource) {
        violation("released " + resource + " while " + (held_.empty() ? "nothing" : held_.back()) +
                  " was held last");
    }
    const auto it = std::find(held_.rbegin(), held_.rend(), resource);
    if (it != held_.rend()) held_.erase(std::next(it).base());
}

// Finds the fake whose address equals the handle, and reports a device whose count in refs_ has
// fallen to zero. refs_.at throws std::out_of_range if no device list was read for this device.
FakeDevice* FakeUsbApi::device_of(platform::UsbDevice* device, const char* call) {
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (reinterpret_cast<platform::UsbDevice*>(&devices[i]) != device) continue;
        if (refs_.at(i) <= 0) violation(std::string(call) + " on unreferenced device " + devices[i].name);
        return &devices[i];
    }
    violation(std::string(call) + " on an unknown device");
    return nullptr;
}

// Past the violation report, a closed handle is still returned, so the caller's logging and checks
// go on with it.
FakeUsbApi::OpenHandle* FakeUsbApi::handle_of(platform::UsbDeviceHandle* handle, const char* call) {
    for (auto& open : handles_) {
        if (reinterpret_cast<platform::UsbDeviceHandle*>(&open) != handle) continue;
        if (!open.open) violation(std::string(call) + " on a closed handle of " + devices[open.device].name);
        return &open;
    }
    violation(std::string(call) + " on an unknown handle");
    return nullptr;
}

// The context is nulled first, so a scripted init_error leaves it null. That error returns before
// the second-context check, so a failing init never counts as live.
int FakeUsbApi::init(platform::UsbContext** context) {
    log("init");
    *context = nullptr;
    if (init_error < 0) return init_error;
    if (context_live_) violation("a second context");
    context_live_ = true;
    *context = reinterpret_cast<platform::UsbContext*>(&context_token_);
    acquire("context");
    return 0;
}

void FakeUsbApi::exit(platform::UsbContext* context) {
    log("exit");
    if (context != reinterpret_cast<platform::UsbContext*>(&context_token_) || !context_live_) {
        violation("exit of a context that is not live");
        return;
    }
    context_live_ = false;
    release("context");
}

// Each device starts with one reference, held by the list. A scripted list_error returns an empty
// list and acquires nothing.
std::ptrdiff_t FakeUsbApi::get_device_list(platform::UsbContext* context, platform::UsbDeviceList* list) {
    log("get_device_list");
    if (context != reinterpret_cast<platform::UsbContext*>(&context_token_) || !context_live_) {
        violation("get_device_list without a live context");
    }
    list->handle = nullptr;
    list->devices.clear();
    if (list_error < 0) return list_error;
    refs_.assign(devices.size(), 1);
    for (auto& device : devices) list->devices.push_back(reinterpret_cast<platform::UsbDevice*>(&device));
    list->handle = reinterpret_cast<platform::UsbDeviceListHandle*>(&list_token_);
    list_live_ = true;
    acquire("device list");
    return static_cast<std::ptrdiff_t>(devices.size());
}

// Freeing without unref is reported. Freeing drops each device's count by one, so a device not
// referenced again reaches zero, and later calls on it are reported.
void FakeUsbApi::free_device_list(platform::UsbDeviceListHandle* list, bool unref_devices) {
    log(unref_devices ? "free_device_list unref" : "free_device_list keep");
    if (list != reinterpret_cast<platform::UsbDeviceListHandle*>(&list_token_) || !list_live_) {
        violation("free_device_list of a list that is not live");
        return;
    }
    if (!unref_devices) violation("the device list was freed without unreferencing its devices");
    list_live_ = false;
    for (auto& refs : refs_) --refs;
    release("device list");
}

// Each ref adds one count and one named held entry, which the matching unref must release in
// order.
platform::UsbDevice* FakeUsbApi::ref_device(platform::UsbDevice* device) {
    FakeDevice* fake = device_of(device, "ref_device");
    if (fake == nullptr) return device;
    log("ref_device " + fake->name);
    ++refs_[static_cast<std::size_t>(fake - devices.data())];
    acquire("ref " + fake->name);
    return device;
}

void FakeUsbApi::unref_device(platform::UsbDevice* device) {
    FakeDevice* fake = device_of(device, "unref_device");
    if (fake == nullptr) return;
    log("unref_device " + fake->name);
    --refs_[static_cast<std::size_t>(fake - devices.data())];
    release("ref " + fake->name);
}

int FakeUsbApi::get_device_descriptor(platform::UsbDevice* device,
                                      platform::UsbDeviceDescriptor* descriptor) {
    FakeDevice* fake = device_of(device, "get_device_descriptor");
    if (fake == nullptr) return e::kNoDevice;
    log("get_device_descriptor " + fake->name);
    if (fake->descriptor_error < 0) return fake->descriptor_error;
    *descriptor = fake->descriptor;
    return 0;
}

// The caller gets a pointer to a heap copy owned by configs_ and keyed by that pointer. Its label,
// such as "<name> 0" or "<name> active", names the held resource.
const platform::UsbConfigDescriptor* FakeUsbApi::hand_out_config(const platform::UsbConfigDescriptor& config,
                                                                 std::string label) {
    auto copy = std::make_unique<platform::UsbConfigDescriptor>(config);
    const platform::UsbConfigDescriptor* pointer = copy.get();
    acquire("config " + label);
    configs_.emplace(pointer, std::make_pair(std::move(copy), std::move(label)));
    return pointer;
}

// *config is nulled before any check, so every failure leaves it null; an index past the list
// gives kNotFound.
int FakeUsbApi::get_config_descriptor(platform::UsbDevice* device, std::uint8_t config_index,
                                      const platform::UsbConfigDescriptor** config) {
    *config = nullptr;
    FakeDevice* fake = device_of(device, "get_config_descriptor");
    if (fake == nullptr) return e::kNoDevice;
    log("get_config_descriptor " + fake->name + " " + std::to_string(config_index));
    if (config_index >= fake->configurations.size()) return e::kNotFound;
    const FakeConfig& source = fake->configurations[config_index];
    if (source.read_error < 0) return source.read_error;
    *config = hand_out_config(source.descriptor, fake->name + " " + std::to_string(config_index));
    return 0;
}

int FakeUsbApi::get_active_config_descriptor(platform::UsbDevice* device,
                                             const platform::UsbConfigDescriptor** config) {
    *config = nullptr;
    FakeDevice* fake = device_of(device, "get_active_config_descriptor");
    if (fake == nullptr) return e::kNoDevice;
    log("get_active_config_descriptor " + fake->name);
    if (fake->active_config_error < 0) return fake->active_config_error;
    if (fake->active_configuration >= fake->configurations.size()) return e::kNotFound;
    *config =
        hand_out_config(fake->configurations[fake->active_configuration].descriptor, fake->name + " active");
    return 0;
}

void FakeUsbApi::free_config_descriptor(const platform::UsbConfigDescriptor* config) {
    const auto it = configs_.find(config);
    if (it == configs_.end()) {
        log("free_config_descriptor ?");
        violation("free_config_descriptor of a descriptor that is not live");
        return;
    }
    // The label is copied first because it lives in the entry that erase destroys.
    const std::string label = it->second.second;
    configs_.erase(it);
    log("free_config_descriptor " + label);
    release("config " + label);
}

// The handle is the address of a new handles_ entry, which close marks closed but never removes.
int FakeUsbApi::open(platform::UsbDevice* device, platform::UsbDeviceHandle** handle) {
    *handle = nullptr;
    FakeDevice* fake = device_of(device, "open");
    if (fake == nullptr) return e::kNoDevice;
    log("open " + fake->name);
    if (fake->open_error < 0) return fake->open_error;
    handles_.push_back(OpenHandle{static_cast<std::size_t>(fake - devices.data()), true, std::nullopt});
    *handle = reinterpret_cast<platform::UsbDeviceHandle*>(&handles_.back());
    acquire("handle " + fake->name);
    return 0;
}

// A second close is logged and reported by handle_of, then returns before releasing anything
// again.
void FakeUsbApi::close(platform::UsbDeviceHandle* handle) {
    OpenHandle* open = handle_of(handle, "close");
    if (open == nullptr) return;
    const std::string& name = devices[open->device].name;
    log("close " + name);
    if (!open->open) return;
    // Closing gives back what is still claimed, as the library does.
    if (open->claimed) release("interface " + name + " " + std::to_string(*open->claimed));
    open->claimed.reset();
    open->open = false;
    release("handle " + name);
}

FakeUsbApi::OpenHandle* FakeUsbApi::interface_call(platform::UsbDeviceHandle* handle, const char* call,
                                                   int interface_number) {
    OpenHandle* open = handle_of(handle, call);
    if (open != nullptr) {
        log(std::string(call) + " " + devices[open->device].name + " " + std::to_string(interface_number));
    }
    return open;
}

// Drivers are tracked per device in kernel_drivers, and a scripted query error wins over the
// answer.
int FakeUsbApi::kernel_driver_active(platform::UsbDeviceHandle* handle, int interface_number) {
    OpenHandle* open = interface_call(handle, "kernel_driver_active", interface_number);
    if (open == nullptr) return e::kNoDevice;
    FakeDevice& device = devices[open->device];
    if (device.kernel_driver_query_error < 0) return device.kernel_driver_query_error;
    return device.kernel_drivers.contains(interface_number) ? 1 : 0;
}

// A detached driver is held like any other resource, so that attaching it
// again after the release and before the close is checked by the stack.
int FakeUsbApi::detach_kernel_driver(platform::UsbDeviceHandle* handle, int interface_number) {
    OpenHandle* open = interface_call(handle, "detach_kernel_driver", interface_number);
    if (open == nullptr) return e::kNoDevice;
    FakeDevice& device = devices[open->device];
    if (device.detach_error < 0) return device.detach_error;
    // Detaching an interface that has no driver gives kNotFound and acquires nothing.
    if (device.kernel_drivers.erase(interface_number) == 0) return e::kNotFound;
    acquire("driver " + device.name + " " + std::to_string(interface_number));
    return 0;
}

int FakeUsbApi::attach_kernel_driver(platform::UsbDeviceHandle* handle, int interface_number) {
    OpenHandle* open = interface_call(handle, "attach_kernel_driver", interface_number);
    if (open == nullptr) return e::kNoDevice;
    FakeDevice& device = devices[open->device];
    if (open->claimed == interface_number) violation("driver attached to a claimed interface");
    // Attaching a driver that is already attached gives kBusy without releasing; otherwise the
    // driver is put back and the entry taken at detach is released.
    if (!device.kernel_drivers.insert(interface_number).second) return e::kBusy;
    release("driver " + device.name + " " + std::to_string(interface_number));
    return 0;
}

int FakeUsbApi::claim_interface(platform::UsbDeviceHandle* handle, int interface_number) {
    OpenHandle* open = interface_call(handle, "claim_interface", interface_number);
    if (open == nullptr) return e::kNoDevice;
    FakeDevice& device = devices[open->device];
    // An attached kernel driver is checked before the scripted claim_error, so kBusy wins. One
    // handle holds at most one claimed interface.
    if (device.kernel_drivers.contains(interface_number)) return e::kBusy;  // as the system answers
    if (device.claim_error < 0) return device.claim_error;
    if (open->claimed) violation("a second interface claimed on " + device.name);
    open->claimed = interface_number;
    acquire("interface " + device.name + " " + std::to_string(interface_number));
    return 0;
}

int FakeUsbApi::release_interface(platform::UsbDeviceHandle* handle, int interface_number) {
    OpenHandle* open = interface_call(handle, "release_interface", interface_number);
    if (open == nullptr) return e::kNoDevice;
    FakeDevice& device = devices[open->device];
    if (open->claimed != interface_number) {
        violation("release of interface " + std::to_string(interface_number) + " that is not claimed");
        return e::kNotFound;
    }
    int result = 0;
    // release_results queues one scripted result per call. A negative result leaves the interface
    // claimed, so close gives it back later.
    if (!device.release_results.empty()) {
        result = device.release_results.front();
        device.release_results.pop_front();
    }
    if (result < 0) return result;
    open->claimed.reset();
    release("interface " + device.name + " " + std::to_string(interface_number));
    return 0;
}

int FakeUsbApi::control_transfer(platform::UsbDeviceHandle* handle, std::uint8_t request_type,
                                 std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                 std::span<std::uint8_t> data, unsigned timeout_ms) {
    OpenHandle* open = handle_of(handle, "control_transfer");
    if (open == nullptr) return e::kNoDevice;
    const FakeDevice& device = devices[open->device];
    log("control_transfer " + device.name + " " + hex(request_type, 2) + " " + std::to_string(request) + " " +
        hex(value, 4) + " " + hex(index, 4) + " " + std::to_string(data.size()) + " " +
        std::to_string(timeout_ms));
    // Replies are looked up by value and index only. The copy is cut to the caller's buffer, so a
    // 14-byte reply into a 2-byte buffer returns 2.
    const auto it = device.control_replies.find({value, index});
    if (it == device.control_replies.end()) return e::kPipe;
    if (it->second.error < 0) return it->second.error;
    const std::size_t length = std::min(it->second.bytes.size(), data.size());
    std::copy_n(it->second.bytes.begin(), length, data.begin());
    return static_cast<int>(length);
}

int FakeUsbApi::bulk_transfer(platform::UsbDeviceHandle* handle, std::uint8_t endpoint,
                              std::span<const std::uint8_t> data, int* transferred, unsigned timeout_ms) {
    *transferred = 0;
    OpenHandle* open = handle_of(handle, "bulk_transfer");
    if (open == nullptr) return e::kNoDevice;
    const FakeDevice& device = devices[open->device];
    log("bulk_transfer " + device.name + " " + hex(endpoint, 2) + " " + std::to_string(data.size()) + " " +
        std::to_string(timeout_ms));
    if (!open->claimed) violation("bulk transfer without a claimed interface");
    // Each payload that gets here is kept, even when its outcome is scripted to fail. With no
    // outcome set, the whole buffer counts as sent, with result 0.
    bulk_data_.emplace_back(data.begin(), data.end());
    const BulkOutcome outcome = device.bulk.value_or(BulkOutcome{0, static_cast<int>(data.size())});
    *transferred = outcome.transferred;
    return outcome.result;
}

}  // namespace usb_test
