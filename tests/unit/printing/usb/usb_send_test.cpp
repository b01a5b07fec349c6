// Sending a byte stream to a USB printer against the scripted fake.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "printing/usb/usb.h"
#include "tests/unit/printing/usb/case_name.h"
#include "tests/unit/printing/usb/fake_usb_api.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using usb_test::BulkOutcome;
using usb_test::FakeDevice;
using usb_test::FakeUsbApi;
namespace e = platform::usb_error;

// The ids given to the scripted printer "p" and asked for by most sends; error texts print them as
// four lowercase hex digits, giving 04b8:0202.
constexpr std::uint16_t kVendor = 0x04b8;
constexpr std::uint16_t kProduct = 0x0202;

// Ten bytes, so the transfer length in the fake's log reads 10 and a partial send is reported as
// "of 10 bytes".
const std::vector<std::uint8_t> kTenBytes = {0x1b, 0x40, 'H', 'o', 'l', 'a', '\n', 0x1d, 0x56, 0x00};

// The parameterized test installs exactly one device, named "p", before each setup runs, so index
// 0 is the printer the setups script. On a fake with no devices this would index past the end.
FakeDevice& the_printer(FakeUsbApi& fake) {
    return fake.devices[0];
}

// The releases after the device was opened, the interface claimed and the
// transfer made, when the transfer did not complete.
const std::vector<std::string> kClaimedThenClosed = {"release_interface p 0", "close p", "unref_device p",
                                                     "free_device_list unref", "exit"};
// The releases when the interface was never claimed: everything acquired up to the open, undone in
// reverse order, with no release_interface.
const std::vector<std::string> kOpenedThenClosed = {"close p", "unref_device p", "free_device_list unref",
                                                    "exit"};

// One row: setup scripts failures into the fake after the default printer is installed, data is
// the stream sent, error is the exact expected text, and releases is the exact release sequence
// the fake must record.
struct SendCase {
    const char* name;
    std::function<void(FakeUsbApi&)> setup;
    std::vector<std::uint8_t> data;
    std::optional<std::string> error;  // absent: success
    std::vector<std::string> releases;
};

// Lets gtest name a failing row by its name instead of printing the lambda and the byte vector.
void PrintTo(const SendCase& row, std::ostream* out) {
    *out << row.name;
}

// Rows roughly follow the steps send_usb takes: context, device list, matching device, open,
// active configuration, endpoint, claim, transfer, release. A failure row lists the cleanup only
// for the steps that succeeded. For example, a list failure leaves only "exit", since the context
// exists but no list is held.
const SendCase kSendCases[] = {
    {"WholeStreamAccepted", [](FakeUsbApi&) {}, kTenBytes, std::nullopt, kClaimedThenClosed},
    {"EmptyStreamIsOneTransferOfLengthZero", [](FakeUsbApi&) {}, {}, std::nullopt, kClaimedThenClosed},
    {"ContextCannotBeCreated",
     [](FakeUsbApi& f) { f.init_error = e::kNoMem; },
     kTenBytes,
     "Error inicializando USB: Insufficient memory",
     {}},
    {"DeviceListCannotBeRead",
     [](FakeUsbApi& f) { f.list_error = e::kIo; },
     kTenBytes,
     "Error listando dispositivos USB: Input/Output Error",
     {"exit"}},
    {"NoDeviceWithTheIds",
     [](FakeUsbApi& f) {
         // Neither device matches both ids. The first has the right vendor but another product,
         // and the second has the two ids swapped, so vendor and product must each be compared
         // with their own id.
         f.devices = {usb_test::printer_device("other", 0x04b8, 0x0203),
                      usb_test::printer_device("swapped", 0x0202, 0x04b8)};
     },
     kTenBytes,
     "Dispositivo USB 04b8:0202 no encontrado",
     {"free_device_list unref", "exit"}},
    {"NoDevicesAtAll",
     [](FakeUsbApi& f) { f.devices.clear(); },
     kTenBytes,
     "Dispositivo USB 04b8:0202 no encontrado",
     {"free_device_list unref", "exit"}},
    {"DeviceCannotBeOpened",
     [](FakeUsbApi& f) { the_printer(f).open_error = e::kAccess; },
     kTenBytes,
     "No se pudo abrir el dispositivo USB 04b8:0202: Access denied (insufficient permissions)",
     {"unref_device p", "free_device_list unref", "exit"}},
    {"ActiveConfigurationCannotBeRead",
     [](FakeUsbApi& f) { the_printer(f).active_config_error = e::kNotFound; }, kTenBytes,
     "Error leyendo configuracion USB activa: Entity not found", kOpenedThenClosed},
    {"PrinterClassOnlyInAnInactiveConfiguration",
     [](FakeUsbApi& f) { usb_test::put_printer_class_in_second_configuration(the_printer(f)); }, kTenBytes,
     "No se encontro endpoint Bulk OUT en la impresora USB", kOpenedThenClosed},
    {"PrinterClassWithoutBulkOut",
     [](FakeUsbApi& f) {
         // Starts from the fake's default printer-class setting and replaces only its endpoints,
         // so the printer class is still found but no endpoint qualifies.
         platform::UsbAltSetting alt = usb_test::printer_alt_setting();
         // Together these make both checks necessary: direction comes from the high bit of the
         // address, and type from the low two bits of the attributes, where 2 means bulk.
         alt.endpoints = {
             {0x82, 0x02}, {0x01, 0x03}, {0x03, 0x01}};  // bulk IN, interrupt OUT, isochronous OUT
         // The whole active configuration is rebuilt from this one setting, so no other interface
         // can supply an endpoint.
         the_printer(f).configurations[0].descriptor = usb_test::config_of({alt});
     },
     kTenBytes, "No se encontro endpoint Bulk OUT en la impresora USB", kOpenedThenClosed},
    {"InterfaceCannotBeClaimed", [](FakeUsbApi& f) { the_printer(f).claim_error = e::kBusy; }, kTenBytes,
     "Error reclamando interfaz USB 0: Resource busy", kOpenedThenClosed},
    {"TransferFailsWithNothingSent",
     [](FakeUsbApi& f) {
         // BulkOutcome pairs the code the transfer returns with the byte count the fake reports.
         // With nothing sent, the code is reported as a write error.
         the_printer(f).bulk = BulkOutcome{e::kPipe, 0};
     },
     kTenBytes, "Error escribiendo en USB: Pipe error", kClaimedThenClosed},
    {"TimeOutWithNothingSent",
     [](FakeUsbApi& f) {
         the_printer(f).bulk = BulkOutcome{e::kTimeout, 0};
     },
     kTenBytes, "Error escribiendo en USB: Operation timed out", kClaimedThenClosed},
    {"InterruptedWithNothingSent",
     [](FakeUsbApi& f) {
         the_printer(f).bulk = BulkOutcome{e::kInterrupted, 0};
     },
     kTenBytes, "Error escribiendo en USB: System call interrupted (perhaps due to signal)",
     kClaimedThenClosed},
    {"TimeOutPartWay",
     [](FakeUsbApi& f) {
         // A timeout after 3 of 10 bytes is reported as incomplete data with both counts, not as
         // the timeout.
         the_printer(f).bulk = BulkOutcome{e::kTimeout, 3};
     },
     kTenBytes, "Datos incompletos: se enviaron 3 de 10 bytes", kClaimedThenClosed},
    {"InterruptedPartWay",
     [](FakeUsbApi& f) {
         // Interruption is handled like a timeout: with 9 of 10 bytes sent, the count text
         // replaces the error text.
         the_printer(f).bulk = BulkOutcome{e::kInterrupted, 9};
     },
     kTenBytes, "Datos incompletos: se enviaron 9 de 10 bytes", kClaimedThenClosed},
    {"OtherErrorPartWayIsAWriteError",
     [](FakeUsbApi& f) {
         // Unlike a timeout or an interruption, this code stays a write error even though 4 bytes
         // went out.
         the_printer(f).bulk = BulkOutcome{e::kNoDevice, 4};
     },
     kTenBytes, "Error escribiendo en USB: No such device (it may have been disconnected)",
     kClaimedThenClosed},
    {"ShortTransferWithoutError",
     [](FakeUsbApi& f) {
         // A zero code with only 7 of 10 bytes transferred is still a failure, so the count is
         // compared with the stream length and not just the code checked.
         the_printer(f).bulk = BulkOutcome{0, 7};
     },
     kTenBytes, "Datos incompletos: se enviaron 7 de 10 bytes", kClaimedThenClosed},
    {"TimeOutAfterTheWholeStream",
     [](FakeUsbApi& f) {
         // A timeout reported after all 10 bytes counts as success, so a complete count outweighs
         // the error code.
         the_printer(f).bulk = BulkOutcome{e::kTimeout, 10};
     },
     kTenBytes, std::nullopt, kClaimedThenClosed},
    {"UnknownErrorCode",
     [](FakeUsbApi& f) {
         // A code outside the named errors gets the generic "Other error" text.
         the_printer(f).bulk = BulkOutcome{-42, 0};
     },
     kTenBytes, "Error escribiendo en USB: Other error", kClaimedThenClosed},
    {"ReleaseFailsAfterACompleteTransfer",
     [](FakeUsbApi& f) { the_printer(f).release_results = {e::kNoDevice}; },
     kTenBytes,
     "Error liberando interfaz USB: No such device (it may have been disconnected)",
     // The interface is still claimed, so closing releases it once more.
     {"release_interface p 0", "release_interface p 0", "close p", "unref_device p", "free_device_list unref",
      "exit"}},
    {"KernelDriverIsDetachedForTheClaimAndAttachedAfterTheRelease",
     [](FakeUsbApi& f) { the_printer(f).kernel_drivers = {0}; },
     kTenBytes,
     std::nullopt,
     {"release_interface p 0", "attach_kernel_driver p 0", "close p", "unref_device p",
      "free_device_list unref", "exit"}},
    {"KernelDriversUnknownToTheSystem",
     [](FakeUsbApi& f) { the_printer(f).kernel_driver_query_error = e::kNotSupported; }, kTenBytes,
     std::nullopt, kClaimedThenClosed},
    {"KernelDriverCannotBeDetached",
     [](FakeUsbApi& f) {
         // With a kernel driver active on interface 0 the send detaches it before claiming. A
         // failed detach is reported as a claim error, and nothing is re-attached afterwards.
         the_printer(f).kernel_drivers = {0};
         the_printer(f).detach_error = e::kAccess;
     },
     kTenBytes, "Error reclamando interfaz USB 0: Access denied (insufficient permissions)",
     kOpenedThenClosed},
    {"ClaimFailsAfterTheDetach",
     [](FakeUsbApi& f) {
         // Here the detach works but the claim fails. The driver is attached again before the
         // close, and there is no release_interface because nothing was claimed.
         the_printer(f).kernel_drivers = {0};
         the_printer(f).claim_error = e::kBusy;
     },
     kTenBytes,
     "Error reclamando interfaz USB 0: Resource busy",
     {"attach_kernel_driver p 0", "close p", "unref_device p", "free_device_list unref", "exit"}},
    {"FailedTransferGivesTheDetachedDriverBack",
     [](FakeUsbApi& f) {
         // A failed transfer still runs the full cleanup: the interface is released, then the
         // driver is given back, then the device and context are let go.
         the_printer(f).kernel_drivers = {0};
         the_printer(f).bulk = BulkOutcome{e::kPipe, 0};
     },
     kTenBytes,
     "Error escribiendo en USB: Pipe error",
     {"release_interface p 0", "attach_kernel_driver p 0", "close p", "unref_device p",
      "free_device_list unref", "exit"}},
    {"FailedReleaseGivesTheDetachedDriverBackOnClose",
     [](FakeUsbApi& f) {
         // The failed release is reported, yet closing releases once more and only then
         // re-attaches the driver, so the driver returns after the interface is freed.
         the_printer(f).kernel_drivers = {0};
         the_printer(f).release_results = {e::kIo};
     },
     kTenBytes,
     "Error liberando interfaz USB: Input/Output Error",
     {"release_interface p 0", "release_interface p 0", "attach_kernel_driver p 0", "close p",
      "unref_device p", "free_device_list unref", "exit"}},
    {"ReleaseFailsTwice",
     [](FakeUsbApi& f) {
         // Both release attempts fail. The send reports the release error, and close, unref, free
         // and exit still run, so a second failure does not stop the cleanup.
         the_printer(f).release_results = {e::kIo, e::kIo};
     },
     kTenBytes,
     "Error liberando interfaz USB: Input/Output Error",
     {"release_interface p 0", "release_interface p 0", "close p", "unref_device p", "free_device_list unref",
      "exit"}},
};

// Empty fixture: each test builds its own fake from the row, so rows share no state.
class SendUsb : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendUsb, AnswersAndReleasesEverythingInOrder) {
    const SendCase& c = GetParam();
    FakeUsbApi fake;
    // The default device is installed before setup, so setups can script failures on it or replace
    // the list entirely.
    fake.devices = {usb_test::printer_device("p", kVendor, kProduct)};
    c.setup(fake);
    // send_usb is given the fake as the API it calls, so every library call, release and transfer
    // it makes is recorded by the fake for the checks below.
    const auto sent = printing::usb::send_usb(fake, kVendor, kProduct, c.data);
    // An error row must fail with exactly that text. A success row prints any error that comes
    // back anyway.
    if (c.error) {
        ASSERT_FALSE(sent.ok());
        EXPECT_EQ(sent.error(), *c.error);
    } else {
        EXPECT_TRUE(sent.ok()) << sent.error();
    }
    // Compared whole and in order, so an extra, missing or reordered cleanup call fails the row.
    EXPECT_THAT(fake.release_calls(), ElementsAreArray(c.releases));
    // Nothing may be recorded as a violation, and nothing may still be held once send_usb returns,
    // failure rows included.
    EXPECT_THAT(fake.violations(), IsEmpty());
    EXPECT_THAT(fake.held(), IsEmpty());
    // At most one transfer, and always of the whole stream.
    EXPECT_LE(fake.bulk_data().size(), 1u);
    // Each recorded transfer must carry the whole stream. For the empty stream that is one
    // transfer of zero bytes.
    for (const auto& transferred : fake.bulk_data()) EXPECT_EQ(transferred, c.data);
}

INSTANTIATE_TEST_SUITE_P(Cases, SendUsb, ::testing::ValuesIn(kSendCases), usb_test::CaseName());

TEST(SendUsbCalls, OneBulkTransferOfTheWholeStreamBetweenClaimAndRelease) {
    FakeUsbApi fake;
    // The other device comes first, so its descriptor is read and passed over. Only the matching
    // device is ref'd and opened.
    fake.devices = {usb_test::other_device("hid", 0x046d, 0xc077),
                    usb_test::printer_device("p", kVendor, kProduct)};
    const auto sent = printing::usb::send_usb(fake, kVendor, kProduct, kTenBytes);
    ASSERT_TRUE(sent.ok()) << sent.error();
    // The exact order pins the rules: the active configuration descriptor is freed before the
    // claim, the kernel driver is queried before claiming, the single transfer sits between claim
    // and release, and cleanup undoes acquisition in reverse.
    EXPECT_THAT(fake.calls(), ElementsAreArray<std::string>({
                                  "init",
                                  "get_device_list",
                                  "get_device_descriptor hid",
                                  "get_device_descriptor p",
                                  "ref_device p",
                                  "open p",
                                  "get_active_config_descriptor p",
                                  "free_config_descriptor p active",
                                  "kernel_driver_active p 0",
                                  "claim_interface p 0",
                                  "bulk_transfer p 0x01 10 10000",
                                  "release_interface p 0",
                                  "close p",
                                  "unref_device p",
                                  "free_device_list unref",
                                  "exit",
                              }));
    EXPECT_THAT(fake.bulk_data(), ElementsAre(kTenBytes));
}

TEST(SendUsbCalls, TheFirstOfTwoPrintersWithTheSameIdsIsUsed) {
    FakeUsbApi fake;
    fake.devices = {usb_test::printer_device("first", kVendor, kProduct),
                    usb_test::printer_device("second", kVendor, kProduct)};
    // The first device with matching ids is chosen even though its open fails. The second is never
    // touched, not even its descriptor, so the search stops at the first match.
    fake.devices[0].open_error = e::kAccess;  // even when the second would work
    const auto sent = printing::usb::send_usb(fake, kVendor, kProduct, kTenBytes);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(),
              "No se pudo abrir el dispositivo USB 04b8:0202: Access denied (insufficient permissions)");
    EXPECT_THAT(fake.calls(), ::testing::Contains("open first"));
    EXPECT_THAT(fake.calls(), ::testing::Not(::testing::Contains(::testing::HasSubstr("second"))));
    EXPECT_THAT(fake.held(), IsEmpty());
}

TEST(SendUsbCalls, DeviceWithUnreadableDescriptorIsSkipped) {
    FakeUsbApi fake;
    fake.devices = {usb_test::printer_device("broken", kVendor, kProduct),
                    usb_test::printer_device("p", kVendor, kProduct)};
    // An unreadable descriptor skips that device instead of ending the search, so the second
    // device with the same ids gets the transfer.
    fake.devices[0].descriptor_error = e::kIo;
    const auto sent = printing::usb::send_usb(fake, kVendor, kProduct, kTenBytes);
    ASSERT_TRUE(sent.ok()) << sent.error();
    EXPECT_THAT(fake.calls(), ::testing::Contains("bulk_transfer p 0x01 10 10000"));
    EXPECT_THAT(fake.held(), IsEmpty());
}

TEST(SendUsbCalls, IdsInTextsAreFourLowerCaseDigits) {
    FakeUsbApi fake;
    // With no devices installed the search fails, and the ids appear zero-padded and lowercase as
    // 04b8:0e15.
    const auto sent = printing::usb::send_usb(fake, 0x04B8, 0x0E15, kTenBytes);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), "Dispositivo USB 04b8:0e15 no encontrado");

    FakeUsbApi refusing;
    // 0x000A needs three leading zeros and 0xBEEF lowercase letters, both checked in the open
    // error text.
    refusing.devices = {usb_test::printer_device("p", 0x000A, 0xBEEF)};
    refusing.devices[0].open_error = e::kIo;
    const auto refused = printing::usb::send_usb(refusing, 0x000A, 0xBEEF, kTenBytes);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "No se pudo abrir el dispositivo USB 000a:beef: Input/Output Error");
}

// Which endpoint and interface the stream goes to, in the active configuration.
struct EndpointCase {
    const char* name;
    // Replaces the interface list of the printer's active configuration. Each interface holds the
    // alternate settings that belong to it.
    std::vector<platform::UsbInterface> interfaces;
    // The exact claim call expected in the fake's log, which names the interface number.
    std::string claim;
    // The exact transfer call expected, which names the chosen endpoint address.
    std::string transfer;
};

void PrintTo(const EndpointCase& row, std::ostream* out) {
    *out << row.name;
}

// The arguments are in the aggregate order of UsbAltSetting: interface number, alternate setting,
// class and endpoints. Class 7 is the USB printer class.
platform::UsbAltSetting alt_setting(std::uint8_t number, std::uint8_t alternate, std::uint8_t interface_class,
                                    std::vector<platform::UsbEndpointDescriptor> endpoints) {
    return {number, alternate, interface_class, std::move(endpoints)};
}

// Endpoints are {address, attributes}. Addresses with the high bit set (0x81, 0x83) are IN, and
// attributes with low two bits equal to 2 are bulk, so 0x0e (binary 1110) is bulk. Each row places
// a near miss before the expected endpoint: a bulk OUT of a non-printer interface, an IN endpoint,
// an interrupt endpoint, or a later bulk OUT after the first. The claim always names the interface
// number, never the alternate setting.
const EndpointCase kEndpointCases[] = {
    {"FirstBulkOutOfThePrinterInterface",
     {{{alt_setting(0, 0, 7, {{0x81, 0x02}, {0x02, 0x02}, {0x03, 0x02}})}}},
     "claim_interface p 0",
     "bulk_transfer p 0x02 10 10000"},
    {"OtherClassesArePassedOver",
     {{{alt_setting(0, 0, 0xff, {{0x02, 0x02}})}}, {{alt_setting(1, 0, 7, {{0x83, 0x02}, {0x03, 0x02}})}}},
     "claim_interface p 1",
     "bulk_transfer p 0x03 10 10000"},
    {"PrinterClassOnAnAlternateSetting",
     {{{alt_setting(2, 0, 0xff, {{0x04, 0x02}}), alt_setting(2, 1, 7, {{0x05, 0x02}})}}},
     "claim_interface p 2",
     "bulk_transfer p 0x05 10 10000"},
    {"InterruptAndInEndpointsArePassedOver",
     {{{alt_setting(0, 0, 7, {{0x01, 0x03}, {0x81, 0x02}}), alt_setting(0, 1, 7, {{0x06, 0x02}})}}},
     "claim_interface p 0",
     "bulk_transfer p 0x06 10 10000"},
    {"OnlyTheLowBitsOfTheAttributesGiveTheType",
     {{{alt_setting(3, 0, 7, {{0x07, 0x0e}})}}},
     "claim_interface p 3",
     "bulk_transfer p 0x07 10 10000"},
};

class SendUsbEndpoint : public ::testing::TestWithParam<EndpointCase> {};

// The interface claimed is the one whose setting held the chosen endpoint.
TEST_P(SendUsbEndpoint, ChoosesTheFirstBulkOutOfAPrinterClassSetting) {
    const EndpointCase& c = GetParam();
    FakeUsbApi fake;
    fake.devices = {usb_test::printer_device("p", kVendor, kProduct)};
    // Only the active configuration's interfaces change. The ids and the rest of the fake keep
    // their defaults.
    fake.devices[0].configurations[0].descriptor.interfaces = c.interfaces;
    const auto sent = printing::usb::send_usb(fake, kVendor, kProduct, kTenBytes);
    ASSERT_TRUE(sent.ok()) << sent.error();
    EXPECT_THAT(fake.calls(), ::testing::Contains(c.claim));
    EXPECT_THAT(fake.calls(), ::testing::Contains(c.transfer));
    EXPECT_THAT(fake.held(), IsEmpty());
    EXPECT_THAT(fake.violations(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SendUsbEndpoint, ::testing::ValuesIn(kEndpointCases), usb_test::CaseName());

}  // namespace
