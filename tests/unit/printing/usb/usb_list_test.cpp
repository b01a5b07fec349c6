// Listing USB printers against the scripted fake.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "printing/usb/usb.h"
#include "tests/unit/printing/usb/case_name.h"
#include "tests/unit/printing/usb/fake_usb_api.h"

namespace {

using printing::records::PrinterInfo;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using usb_test::FakeDevice;
using usb_test::FakeUsbApi;
namespace e = platform::usb_error;

// Builds the record a listed USB printer is expected to equal; only the ids and the description
// change from case to case, and the other fields stay fixed as given here.
PrinterInfo usb_printer(std::uint16_t vendor_id, std::uint16_t product_id, std::string description) {
    return PrinterInfo{"usb", "", 0, vendor_id, product_id, std::move(description)};
}

// No violations means nothing was released out of order or used after release; an empty held()
// means every resource acquired from init onwards was given back.
void expect_everything_released(const FakeUsbApi& fake) {
    EXPECT_THAT(fake.violations(), IsEmpty());
    EXPECT_THAT(fake.held(), IsEmpty());
}

// One scripted case: setup prepares the fake, printers is the expected result in device-list
// order, and releases is the exact sequence release_calls() must show.
struct ListCase {
    const char* name;
    std::function<void(FakeUsbApi&)> setup;
    std::vector<PrinterInfo> printers;
    std::vector<std::string> releases;
};

// gtest prints a failing row through this; only the name is printed, so the std::function and
// vectors never reach the output.
void PrintTo(const ListCase& row, std::ostream* out) {
    *out << row.name;
}

// Replaces the whole device list with the single printer "p" so a case can script it further; the
// reference lasts only until fake.devices is reassigned or grows.
FakeDevice& only_printer(FakeUsbApi& fake) {
    fake.devices = {usb_test::printer_device("p", 0x04b8, 0x0202)};
    return fake.devices[0];
}

// The fake tracks held resources as a stack, so a device that was opened is closed before the list
// is freed and the context exited; kNothingOpened covers cases where no device was opened.
const std::vector<std::string> kOnePrinterClosed = {"close p", "free_device_list unref", "exit"};
const std::vector<std::string> kNothingOpened = {"free_device_list unref", "exit"};

// When a printer is found but its product string cannot be read, it is still listed, with the
// fallback description "Impresora vvvv:pppp".
const ListCase kListCases[] = {
    {"NoDevices", [](FakeUsbApi&) {}, {}, kNothingOpened},
    {"OnlyDevicesOfOtherClasses",
     [](FakeUsbApi& f) { f.devices = {usb_test::other_device("hid", 0x046d, 0xc077)}; },
     {},
     kNothingOpened},
    {"PrinterWithProductString",
     [](FakeUsbApi& f) { only_printer(f); },
     {usb_printer(0x04b8, 0x0202, "TM-T20")},
     kOnePrinterClosed},
    {"PrinterThatCannotBeOpened",
     [](FakeUsbApi& f) { only_printer(f).open_error = e::kAccess; },
     {usb_printer(0x04b8, 0x0202, "Impresora 04b8:0202")},
     kNothingOpened},
    {"PrinterWithoutLanguages",
     [](FakeUsbApi& f) {
         // Key (0x0300, 0) is the language table request, string index 0 with no language; an
         // empty table leaves no language to ask the product string in, so the fallback is used,
         // but the device was opened and must still be closed.
         only_printer(f).control_replies[{0x0300, 0}] = usb_test::reply_languages({});
     },
     {usb_printer(0x04b8, 0x0202, "Impresora 04b8:0202")},
     kOnePrinterClosed},
    {"LanguageRequestFails",
     [](FakeUsbApi& f) {
         // A failed language request falls back in the same way as an empty table and does not
         // drop the device.
         only_printer(f).control_replies[{0x0300, 0}] = usb_test::reply_error(e::kTimeout);
     },
     {usb_printer(0x04b8, 0x0202, "Impresora 04b8:0202")},
     kOnePrinterClosed},
    {"ProductStringIndexZero",
     [](FakeUsbApi& f) { only_printer(f).descriptor.product_string_index = 0; },
     {usb_printer(0x04b8, 0x0202, "Impresora 04b8:0202")},
     kOnePrinterClosed},
    {"ProductStringRequestFails",
     [](FakeUsbApi& f) {
         // Key (0x0302, 0x0409) is string index 2 in language 0x0409, as printer_device scripts
         // it; with the reply removed the request stalls and the fallback is used.
         only_printer(f).control_replies.erase({0x0302, 0x0409});
     },
     {usb_printer(0x04b8, 0x0202, "Impresora 04b8:0202")},
     kOnePrinterClosed},
    {"EmptyProductStringIsKept",
     [](FakeUsbApi& f) {
         // A string that reads successfully but is empty is kept as empty text, unlike a failed
         // read, which gives the fallback.
         only_printer(f).control_replies[{0x0302, 0x0409}] = usb_test::reply_string(u"");
     },
     {usb_printer(0x04b8, 0x0202, "")},
     kOnePrinterClosed},
    {"ProductStringIsNotTrimmed",
     [](FakeUsbApi& f) {
         only_printer(f).control_replies[{0x0302, 0x0409}] = usb_test::reply_string(u" T20 ");
     },
     {usb_printer(0x04b8, 0x0202, " T20 ")},
     kOnePrinterClosed},
    {"NonAsciiProductStringBecomesUtf8",
     [](FakeUsbApi& f) {
         // The UTF-16 reply includes a character outside the basic plane, sent as a surrogate
         // pair, and must arrive as the matching UTF-8 bytes.
         only_printer(f).control_replies[{0x0302, 0x0409}] =
             usb_test::reply_string(u"T\u00e9rmica \u20ac \U0001F5A8");
     },
     {usb_printer(0x04b8, 0x0202, "T\xc3\xa9rmica \xe2\x82\xac \xf0\x9f\x96\xa8")},
     kOnePrinterClosed},
    {"UnpairedHighSurrogateFallsBack",
     [](FakeUsbApi& f) {
         // A high surrogate with no low one after it makes the whole string invalid: the result is
         // the fallback, not a partial "AB".
         only_printer(f).control_replies[{0x0302, 0x0409}] = usb_test::reply_string(u"AB\xD83D");
     },
     {usb_printer(0x04b8, 0x0202, "Impresora 04b8:0202")},
     kOnePrinterClosed},
    {"UnpairedLowSurrogateFallsBack",
     [](FakeUsbApi& f) {
         // A low surrogate with no high one before it is rejected in the same way.
         only_printer(f).control_replies[{0x0302, 0x0409}] = usb_test::reply_string(u"A\xDDA8Z");
     },
     {usb_printer(0x04b8, 0x0202, "Impresora 04b8:0202")},
     kOnePrinterClosed},
    {"ReplyLengthByteDisagrees",
     [](FakeUsbApi& f) {
         // The length byte says 8, but only 6 bytes arrive, so the reply is rejected.
         only_printer(f).control_replies[{0x0302, 0x0409}] = usb_test::reply_bytes({8, 3, 'T', 0, '2', 0});
     },
     {usb_printer(0x04b8, 0x0202, "Impresora 04b8:0202")},
     kOnePrinterClosed},
    {"ReplyOfOddLength",
     [](FakeUsbApi& f) {
         // The length byte matches the 5 bytes received, but an odd count leaves half a UTF-16
         // unit, so the reply is rejected.
         only_printer(f).control_replies[{0x0302, 0x0409}] = usb_test::reply_bytes({5, 3, 'T', 0, '2'});
     },
     {usb_printer(0x04b8, 0x0202, "Impresora 04b8:0202")},
     kOnePrinterClosed},
    {"ReplyOfOneByte",
     [](FakeUsbApi& f) {
         // A single byte cannot hold both the length and type header, so the reply is rejected.
         only_printer(f).control_replies[{0x0302, 0x0409}] = usb_test::reply_bytes({1});
     },
     {usb_printer(0x04b8, 0x0202, "Impresora 04b8:0202")},
     kOnePrinterClosed},
    {"LanguageReplyLengthByteDisagrees",
     [](FakeUsbApi& f) {
         // The same length check applies to the language table: the length byte says 2 while 4
         // bytes arrive.
         only_printer(f).control_replies[{0x0300, 0}] = usb_test::reply_bytes({2, 3, 9, 4});
     },
     {usb_printer(0x04b8, 0x0202, "Impresora 04b8:0202")},
     kOnePrinterClosed},
    {"LanguageReplyOfOddLength",
     [](FakeUsbApi& f) {
         // An odd-length language table is rejected as well, so the fallback is used.
         only_printer(f).control_replies[{0x0300, 0}] = usb_test::reply_bytes({5, 3, 0x09, 0x04, 0x00});
     },
     {usb_printer(0x04b8, 0x0202, "Impresora 04b8:0202")},
     kOnePrinterClosed},
    {"FirstLanguageIsUsed",
     [](FakeUsbApi& f) {
         // Only the reply under 0x0c0a gives this text; getting it shows the first language in the
         // table is used, not 0x0409.
         FakeDevice& p = only_printer(f);
         p.control_replies[{0x0300, 0}] = usb_test::reply_languages({0x0c0a, 0x0409});
         p.control_replies[{0x0302, 0x0c0a}] = usb_test::reply_string(u"Impresora de tickets");
     },
     {usb_printer(0x04b8, 0x0202, "Impresora de tickets")},
     kOnePrinterClosed},
    {"IdsInFallbackAreFourLowerCaseDigits",
     [](FakeUsbApi& f) {
         // The ids are given in upper-case hex and the product string index is 0, so the fallback
         // must print them as four lower-case hex digits each.
         f.devices = {usb_test::printer_device("p", 0x04B8, 0x0E15)};
         f.devices[0].descriptor.product_string_index = 0;
     },
     {usb_printer(0x04b8, 0x0e15, "Impresora 04b8:0e15")},
     kOnePrinterClosed},
    {"PrinterClassOnlyInSecondConfiguration",
     [](FakeUsbApi& f) { usb_test::put_printer_class_in_second_configuration(only_printer(f)); },
     {usb_printer(0x04b8, 0x0202, "TM-T20")},
     kOnePrinterClosed},
    {"PrinterClassOnlyOnAlternateSetting",
     [](FakeUsbApi& f) {
         // Interface 0 has two alternate settings: setting 0 is vendor-specific (0xff) and setting
         // 1 is printer class, so every alternate setting must be checked.
         FakeDevice& p = only_printer(f);
         platform::UsbAltSetting vendor_specific = usb_test::printer_alt_setting();
         vendor_specific.interface_class = 0xff;
         platform::UsbAltSetting printer = usb_test::printer_alt_setting();
         printer.alternate_setting = 1;
         p.configurations[0].descriptor = usb_test::config_of({vendor_specific, printer});
     },
     {usb_printer(0x04b8, 0x0202, "TM-T20")},
     kOnePrinterClosed},
    {"UnreadableConfigurationIsPassedOver",
     [](FakeUsbApi& f) {
         FakeDevice& p = only_printer(f);
         // A negative read_error makes get_config_descriptor fail for this new first
         // configuration; it is skipped and the printer configuration behind it is still found.
         usb_test::put_configuration_first(p, usb_test::FakeConfig{e::kIo, {}});
     },
     {usb_printer(0x04b8, 0x0202, "TM-T20")},
     kOnePrinterClosed},
    {"NoReadableConfigurationIsNoPrinter",
     [](FakeUsbApi& f) { only_printer(f).configurations[0].read_error = e::kNoMem; },
     {},
     kNothingOpened},
    {"DeviceDescriptorUnreadableIsPassedOver",
     [](FakeUsbApi& f) {
         // A device whose descriptor cannot be read is skipped without failing the whole list, and
         // the printer after it is still listed.
         f.devices = {usb_test::printer_device("broken", 0x04b8, 0x0202),
                      usb_test::printer_device("p", 0x0519, 0x0001)};
         f.devices[0].descriptor_error = e::kIo;
     },
     {usb_printer(0x0519, 0x0001, "TM-T20")},
     kOnePrinterClosed},
    {"SeveralDevicesInListOrder",
     [](FakeUsbApi& f) {
         // Results keep device-list order: the HID device is skipped; "b" fails to open with busy
         // and is listed with the fallback, and it is not in the release list because it was never
         // opened; "c" gets its own string.
         f.devices = {
             usb_test::printer_device("a", 0x0519, 0x0001), usb_test::other_device("hid", 0x046d, 0xc077),
             usb_test::printer_device("b", 0x04b8, 0x0202), usb_test::printer_device("c", 0x04b8, 0x0202)};
         f.devices[2].open_error = e::kBusy;
         f.devices[3].control_replies[{0x0302, 0x0409}] = usb_test::reply_string(u"Segunda");
     },
     {usb_printer(0x0519, 0x0001, "TM-T20"), usb_printer(0x04b8, 0x0202, "Impresora 04b8:0202"),
      usb_printer(0x04b8, 0x0202, "Segunda")},
     {"close a", "close c", "free_device_list unref", "exit"}},
};

class ListUsbPrinters : public ::testing::TestWithParam<ListCase> {};

// Every case must succeed, give the expected printers, release in the expected order and leave
// nothing held.
TEST_P(ListUsbPrinters, ListsPrintersAndReleasesEverythingInOrder) {
    const ListCase& c = GetParam();
    FakeUsbApi fake;
    c.setup(fake);
    const auto printers = printing::usb::list_usb_printers(fake);
    ASSERT_TRUE(printers.ok()) << printers.error();
    EXPECT_THAT(*printers, ElementsAreArray(c.printers));
    EXPECT_THAT(fake.release_calls(), ElementsAreArray(c.releases));
    expect_everything_released(fake);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListUsbPrinters, ::testing::ValuesIn(kListCases), usb_test::CaseName());

// The HID device has its configuration read and freed but is never opened; the printer's
// configuration is freed before the open, then the language table and then string 2 in the first
// language are requested, each with a 255-byte buffer.
TEST(ListUsbPrintersCalls, ReadsTheProductStringWithTheStandardRequests) {
    FakeUsbApi fake;
    fake.devices = {usb_test::other_device("hid", 0x046d, 0xc077),
                    usb_test::printer_device("p", 0x04b8, 0x0202)};
    const auto printers = printing::usb::list_usb_printers(fake);
    ASSERT_TRUE(printers.ok()) << printers.error();
    EXPECT_THAT(fake.calls(), ElementsAreArray<std::string>({
                                  "init",
                                  "get_device_list",
                                  "get_device_descriptor hid",
                                  "get_config_descriptor hid 0",
                                  "free_config_descriptor hid 0",
                                  "get_device_descriptor p",
                                  "get_config_descriptor p 0",
                                  "free_config_descriptor p 0",
                                  "open p",
                                  "control_transfer p 0x80 6 0x0300 0x0000 255 500",
                                  "control_transfer p 0x80 6 0x0302 0x0409 255 500",
                                  "close p",
                                  "free_device_list unref",
                                  "exit",
                              }));
}

// Configuration 1 is an exact copy of configuration 0, so a printer class is found at index 0 and
// index 1 must never be read.
TEST(ListUsbPrintersCalls, StopsAtTheFirstPrinterClassConfiguration) {
    FakeUsbApi fake;
    FakeDevice& p = only_printer(fake);
    p.configurations.push_back(p.configurations[0]);
    p.descriptor.num_configurations = 2;
    const auto printers = printing::usb::list_usb_printers(fake);
    ASSERT_TRUE(printers.ok()) << printers.error();
    EXPECT_THAT(*printers, ElementsAreArray({usb_printer(0x04b8, 0x0202, "TM-T20")}));
    EXPECT_THAT(fake.calls(), ::testing::Not(::testing::Contains("get_config_descriptor p 1")));
    expect_everything_released(fake);
}

// The language table is still requested, but because the index is 0 no string request follows:
// string index 0 in language 0x0409 (value 0x0300, index 0x0409) must not be requested.
TEST(ListUsbPrintersCalls, AsksForTheLanguagesEvenWithoutAProductString) {
    FakeUsbApi fake;
    only_printer(fake).descriptor.product_string_index = 0;
    const auto printers = printing::usb::list_usb_printers(fake);
    ASSERT_TRUE(printers.ok()) << printers.error();
    EXPECT_THAT(fake.calls(), ::testing::Contains("control_transfer p 0x80 6 0x0300 0x0000 255 500"));
    EXPECT_THAT(fake.calls(), ::testing::Not(::testing::Contains(::testing::HasSubstr("0x0300 0x0409"))));
}

// 2 header bytes plus 126 units of 2 bytes each gives 254; one more unit would need 256 bytes.
TEST(ListUsbPrintersCalls, LongestStringThatFitsTheBufferIsRead) {
    // 254 bytes: the longest even reply that a 255-byte buffer holds.
    FakeUsbApi fake;
    const std::u16string text(126, u'x');
    only_printer(fake).control_replies[{0x0302, 0x0409}] = usb_test::reply_string(text);
    const auto printers = printing::usb::list_usb_printers(fake);
    ASSERT_TRUE(printers.ok()) << printers.error();
    ASSERT_EQ(printers->size(), 1u);
    EXPECT_EQ((*printers)[0].description, std::string(126, 'x'));
}

struct ListFailure {
    const char* name;
    int init_error;
    std::ptrdiff_t list_error;
    const char* error;
    std::vector<std::string> calls;
};

void PrintTo(const ListFailure& row, std::ostream* out) {
    *out << row.name;
}

// If init fails there is no context, so only "init" is logged and exit is not called; if the list
// fails, exit still releases the context.
const ListFailure kListFailures[] = {
    {"ContextCannotBeCreated", e::kOther, 0, "Error inicializando USB: Other error", {"init"}},
    {"DeviceListCannotBeRead",
     0,
     e::kNoMem,
     "Error listando dispositivos USB: Insufficient memory",
     {"init", "get_device_list", "exit"}},
};

class ListUsbPrintersFailure : public ::testing::TestWithParam<ListFailure> {};

// A printer is scripted, so an empty result cannot pass by accident; the error must come back
// before any device is touched.
TEST_P(ListUsbPrintersFailure, AnswersTheErrorAndReleasesTheContext) {
    const ListFailure& c = GetParam();
    FakeUsbApi fake;
    fake.devices = {usb_test::printer_device("p", 0x04b8, 0x0202)};
    fake.init_error = c.init_error;
    fake.list_error = c.list_error;
    const auto printers = printing::usb::list_usb_printers(fake);
    ASSERT_FALSE(printers.ok());
    EXPECT_EQ(printers.error(), c.error);
    EXPECT_THAT(fake.calls(), ElementsAreArray(c.calls));
    expect_everything_released(fake);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListUsbPrintersFailure, ::testing::ValuesIn(kListFailures),
                         usb_test::CaseName());

}  // namespace
