/*
 * Checks serialize_printer_list byte for byte. An empty list gives "[]", and each PrinterInfo
 * becomes an object with kind, address, port, vendor_id, product_id and description in that order,
 * numbers in decimal. Entries keep list order, and strings are escaped as the table shows. Each
 * escaping case is also parsed back with nlohmann::json to confirm the description round-trips.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "printing/records/printer_info.h"

namespace printing {
namespace {

// Windows entries carry zeros for the port and both ids.
records::PrinterInfo windows_printer(std::string name, std::string description) {
    return records::PrinterInfo{"windows", std::move(name), 0, 0, 0, std::move(description)};
}

TEST(SerializePrinterList, EmptyListIsEmptyArray) {
    EXPECT_EQ(records::serialize_printer_list({}), "[]");
}

TEST(SerializePrinterList, UsbEntryHasSixMembersInOrderWithEmptyAddress) {
    const records::PrinterInfo usb{"usb", "", 0, 0x04b8, 0x0e15, "USB Printer 04b8:0e15"};
    // Ids are written in decimal, so 0x04b8 and 0x0e15 appear as 1208 and 3605.
    EXPECT_EQ(records::serialize_printer_list({usb}),
              R"([{"kind":"usb","address":"","port":0,"vendor_id":1208,"product_id":3605,)"
              R"("description":"USB Printer 04b8:0e15"}])");
}

TEST(SerializePrinterList, EntriesInListOrderSeparatedByCommas) {
    // List order is kept, not sorted by name, and 65535 shows that the largest 16-bit values print
    // in full.
    const std::vector<records::PrinterInfo> printers = {
        windows_printer("B", "second by name, first in list"),
        records::PrinterInfo{"usb", "", 65535, 65535, 1, "x"},
        windows_printer("A", ""),
    };
    EXPECT_EQ(
        records::serialize_printer_list(printers),
        R"([{"kind":"windows","address":"B","port":0,"vendor_id":0,"product_id":0,)"
        R"("description":"second by name, first in list"},)"
        R"({"kind":"usb","address":"","port":65535,"vendor_id":65535,"product_id":1,"description":"x"},)"
        R"({"kind":"windows","address":"A","port":0,"vendor_id":0,"product_id":0,"description":""}])");
}

struct EscapeCase {
    const char* name;
    std::string text;
    std::string written;  // the JSON string, quotes included
};

void PrintTo(const EscapeCase& c, std::ostream* out) {
    *out << c.name;
}

class Escaping : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escaping, DescriptionIsWrittenAsExpected) {
    const EscapeCase& c = GetParam();
    const std::string json = records::serialize_printer_list({windows_printer("P", c.text)});
    const std::string prefix = R"([{"kind":"windows","address":"P","port":0,"vendor_id":0,"product_id":0,)"
                               R"("description":)";
    EXPECT_EQ(json, prefix + c.written + "}]");
    // Whatever the escaping, a JSON reader gets the same bytes back.
    EXPECT_EQ(nlohmann::json::parse(json)[0]["description"].get<std::string>(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Escaping,
    testing::Values(EscapeCase{"quote_and_backslash", "a\"b\\c", R"("a\"b\\c")"},
                    EscapeCase{"short_escapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
                    EscapeCase{"other_controls_lower_case_hex", std::string("\x00\x01\x0b\x1f", 4),
                               R"("\u0000\u0001\u000b\u001f")"},
                    EscapeCase{"delete_is_not_escaped", "\x7f", "\"\x7f\""},
                    EscapeCase{"solidus_as_is", "a/b", R"("a/b")"},
                    EscapeCase{"middle_dot_as_utf8", "EPSON TM\xc2\xb7T20", "\"EPSON TM\xc2\xb7T20\""},
                    EscapeCase{"non_ascii_as_utf8", "Impresi\xc3\xb3n \xe2\x82\xac \xf0\x9f\x96\xa8",
                               "\"Impresi\xc3\xb3n \xe2\x82\xac \xf0\x9f\x96\xa8\""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// Escaping is not limited to the description; kind and address go through it as well.
TEST(SerializePrinterList, AddressAndKindAreEscapedToo) {
    const records::PrinterInfo printer{"k\"", "Caja\t1", 9100, 0, 0, ""};
    EXPECT_EQ(
        records::serialize_printer_list({printer}),
        R"([{"kind":"k\"","address":"Caja\t1","port":9100,"vendor_id":0,"product_id":0,"description":""}])");
}

}  // namespace
}  // namespace printing
