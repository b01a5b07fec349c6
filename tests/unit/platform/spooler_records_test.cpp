// The layout of enumeration records in the caller's buffer, and the device
// addresses that the printer list shows.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/spooler_device_uri.h"
#include "platform/spooler_records.h"

namespace spooler_test {
namespace {

using platform::RecordsFill;
using platform::SpoolerPrinterTexts;

std::string text_or_null(const char* text) {
    return text != nullptr ? text : "<null>";
}

TEST(PrinterRecords, TwoCallProtocolRoundTrip) {
    const std::vector<SpoolerPrinterTexts> printers = {
        {"Cocina", "Generic / Text Only", "socket://127.0.0.1:9100"},
        {"Barra", std::nullopt, ""},
        {std::nullopt, "Ghost", std::nullopt},
    };
    std::uint32_t needed = 0;
    std::uint32_t returned = 99;
    EXPECT_EQ(platform::fill_printer_records(printers, {}, needed, returned), RecordsFill::BufferTooSmall);
    const std::size_t texts = 7 + 20 + 24 + 6 + 1 + 6;
    EXPECT_EQ(needed, 3 * sizeof(platform::SpoolerPrinterRecord) + texts);

    std::vector<std::byte> small(needed - 1);
    std::uint32_t again = 0;
    EXPECT_EQ(platform::fill_printer_records(printers, small, again, returned), RecordsFill::BufferTooSmall);
    EXPECT_EQ(again, needed);

    std::vector<std::byte> buffer(needed);
    ASSERT_EQ(platform::fill_printer_records(printers, buffer, needed, returned), RecordsFill::Filled);
    ASSERT_EQ(returned, 3u);
    const auto records = platform::printer_records_in(buffer, returned);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(text_or_null(records[0].name), "Cocina");
    EXPECT_EQ(text_or_null(records[0].driver), "Generic / Text Only");
    EXPECT_EQ(text_or_null(records[0].port), "socket://127.0.0.1:9100");
    EXPECT_EQ(text_or_null(records[1].name), "Barra");
    EXPECT_EQ(records[1].driver, nullptr);
    EXPECT_EQ(text_or_null(records[1].port), "");
    EXPECT_EQ(records[2].name, nullptr);
    EXPECT_EQ(records[2].port, nullptr);
    // Every text lies inside the caller's buffer.
    const auto* begin = reinterpret_cast<const char*>(buffer.data());
    for (const char* text : {records[0].name, records[0].port, records[1].port, records[2].driver}) {
        EXPECT_GE(text, begin);
        EXPECT_LE(text + std::strlen(text) + 1, begin + buffer.size());
    }
}

TEST(PrinterRecords, NoPrintersNeedNoBytes) {
    std::uint32_t needed = 5;
    std::uint32_t returned = 5;
    EXPECT_EQ(platform::fill_printer_records({}, {}, needed, returned), RecordsFill::Filled);
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(returned, 0u);
    EXPECT_TRUE(platform::printer_records_in({}, 0).empty());
}

TEST(DeviceUri, DropsUserNameAndPassword) {
    EXPECT_EQ(platform::device_uri_without_userinfo("smb://caja:secreto@server/POS"), "smb://server/POS");
    EXPECT_EQ(platform::device_uri_without_userinfo("ipp://user@printer.local:631/ipp/print"),
              "ipp://printer.local:631/ipp/print");
    EXPECT_EQ(platform::device_uri_without_userinfo("smb://u:p@ss@server"), "smb://server");
    EXPECT_EQ(platform::device_uri_without_userinfo("socket://127.0.0.1:9100"), "socket://127.0.0.1:9100");
    EXPECT_EQ(platform::device_uri_without_userinfo("usb://EPSON/TM-T20?serial=1@2"),
              "usb://EPSON/TM-T20?serial=1@2");
    EXPECT_EQ(platform::device_uri_without_userinfo("file:///dev/null"), "file:///dev/null");
    EXPECT_EQ(platform::device_uri_without_userinfo("parallel:/dev/lp0"), "parallel:/dev/lp0");
    EXPECT_EQ(platform::device_uri_without_userinfo(""), "");
}

}  // namespace
}  // namespace spooler_test
