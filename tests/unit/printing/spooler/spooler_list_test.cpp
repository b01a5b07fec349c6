// The spooler's printer list and the check that a printer exists, with the
// two-call enumeration and every way it can end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/spooler/spooler.h"
#include "tests/unit/printing/spooler/case_label.h"
#include "tests/unit/printing/spooler/fake_spooler.h"

namespace spooler_test {
namespace {

using Calls = std::vector<std::string>;
using platform::SpoolerPrinterRecord;
using platform::SpoolerPrinterTexts;
using printing::records::PrinterInfo;

// A scripted error; its message and code appear verbatim in the expected error texts.
const platform::SpoolerError kRpcError{1722, "The RPC server is unavailable."};
// The first call as the fake records it: an empty buffer, used only to learn the needed size.
const std::string kSizeCall = "EnumPrinters(flags=6, level=2, size=0)";

// Expected entry for a spooler printer, with zeros for the numeric fields.
PrinterInfo windows(std::string name, std::string description) {
    return PrinterInfo{"windows", std::move(name), 0, 0, 0, std::move(description)};
}

// --- one record -> one entry ---

struct EntryCase {
    const char* label;
    SpoolerPrinterRecord record;
    std::optional<PrinterInfo> expected;

    // gtest prints only the label, so failure output shows the case name instead of raw bytes.
    friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.label; }
};

class WindowsPrinterEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(WindowsPrinterEntry, DescribesDriverAndPort) {
    // nullopt stands for a record that yields no entry at all.
    EXPECT_EQ(printing::spooler::windows_printer_entry(GetParam().record), GetParam().expected);
}

// The description is driver and port joined by a middle dot, either one alone when the other is
// empty or null, and the name when both are missing. The name is kept as given, ill-formed UTF-8
// is replaced, and a record without a name is dropped.
INSTANTIATE_TEST_SUITE_P(
    Records, WindowsPrinterEntry,
    testing::Values(
        EntryCase{"driver_and_port",
                  {"POS-80", "Generic / Text Only", "USB001"},
                  windows("POS-80", "Generic / Text Only \xC2\xB7 USB001")},
        EntryCase{
            "driver_alone", {"POS-80", "Generic / Text Only", ""}, windows("POS-80", "Generic / Text Only")},
        EntryCase{"null_port",
                  {"POS-80", "Generic / Text Only", nullptr},
                  windows("POS-80", "Generic / Text Only")},
        EntryCase{"port_alone", {"POS-80", "", "USB001"}, windows("POS-80", "USB001")},
        EntryCase{"neither", {"POS-80", "", ""}, windows("POS-80", "POS-80")},
        EntryCase{"neither_null", {"POS-80", nullptr, nullptr}, windows("POS-80", "POS-80")},
        EntryCase{"name_kept_untrimmed", {"  Caja 1 ", nullptr, nullptr}, windows("  Caja 1 ", "  Caja 1 ")},
        EntryCase{"ill_formed_utf8_replaced",
                  {"Caja\xFF", "Dr\xC3", nullptr},
                  windows("Caja\xEF\xBF\xBD", "Dr\xEF\xBF\xBD")},
        EntryCase{"empty_name", {"", "Generic / Text Only", "USB001"}, std::nullopt},
        EntryCase{"null_name", {nullptr, "Generic / Text Only", "USB001"}, std::nullopt}),
    CaseLabel());

// --- the list ---

TEST(ListWindowsPrinters, ListsInSpoolerOrderAndSkipsNamelessRecords) {
    FakeSpooler spooler;
    // A null name and an empty name each stand for a record that must be skipped without breaking
    // the order of the rest.
    spooler.printers = {SpoolerPrinterTexts{"Cocina", "Generic / Text Only", "USB001"},
                        SpoolerPrinterTexts{std::nullopt, "Ghost", "LPT1"},
                        SpoolerPrinterTexts{"Barra", std::nullopt, "IP_10.0.0.9"},
                        SpoolerPrinterTexts{"", "Ghost", "LPT2"},
                        SpoolerPrinterTexts{"Almac\xC3\xA9n", std::nullopt, std::nullopt}};

    const auto list = printing::spooler::list_windows_printers(spooler);

    ASSERT_TRUE(list.ok()) << list.error();
    EXPECT_EQ(*list, (std::vector<PrinterInfo>{windows("Cocina", "Generic / Text Only \xC2\xB7 USB001"),
                                               windows("Barra", "IP_10.0.0.9"),
                                               windows("Almac\xC3\xA9n", "Almac\xC3\xA9n")}));
    // The second call gets a buffer of exactly the size the first one asked for.
    ASSERT_EQ(spooler.calls.size(), 2u);
    EXPECT_EQ(spooler.calls[0], kSizeCall);
    std::uint32_t needed = 0;
    std::uint32_t returned = 0;
    (void)platform::fill_printer_records(spooler.printers, {}, needed, returned);
    EXPECT_EQ(spooler.calls[1], "EnumPrinters(flags=6, level=2, size=" + std::to_string(needed) + ")");
}

TEST(ListWindowsPrinters, NeededSizeZeroIsAnEmptyListWithoutSecondCall) {
    FakeSpooler spooler;  // no printers at all
    const auto empty = printing::spooler::list_windows_printers(spooler);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
    // A needed size of 0 ends the listing after a single call.
    EXPECT_EQ(spooler.calls, Calls{kSizeCall});

    // A first call that fails before it learns a size is no error either.
    FakeSpooler failing;
    failing.printers = {SpoolerPrinterTexts{"Cocina", "Generic / Text Only", "USB001"}};
    // Only the first call fails, so no size is learned; the result is an empty list, not an error.
    failing.fail_nth(Call::EnumPrinters, 1, kRpcError);
    const auto still_empty = printing::spooler::list_windows_printers(failing);
    ASSERT_TRUE(still_empty.ok());
    EXPECT_TRUE(still_empty->empty());
    EXPECT_EQ(failing.calls, Calls{kSizeCall});
}

TEST(ListWindowsPrinters, FailingSecondCallAnswersTheSystemError) {
    FakeSpooler spooler;
    spooler.printers = {SpoolerPrinterTexts{"Cocina", "Generic / Text Only", "USB001"}};
    // The first call succeeds and the second fails, so the listing reports the prefix, the system
    // message and its code.
    spooler.fail_nth(Call::EnumPrinters, 2, kRpcError);

    const auto list = printing::spooler::list_windows_printers(spooler);

    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error(),
              "No se pudieron listar las impresoras Windows: The RPC server is unavailable. (os error 1722)");
    EXPECT_EQ(spooler.calls.size(), 2u);
}

TEST(ListWindowsPrinters, APrinterAddedBetweenTheCallsFailsWithoutRetry) {
    FakeSpooler spooler;
    spooler.printers = {SpoolerPrinterTexts{"Cocina", "Generic / Text Only", "USB001"}};
    // The hook adds a printer after the first call, so the buffer sized for one record is too
    // small on the second. The listing fails rather than asking again.
    spooler.after_first_enum = [](FakeSpooler& s) {
        s.printers.push_back(SpoolerPrinterTexts{"Barra", "Generic / Text Only", "USB002"});
    };

    const auto list = printing::spooler::list_windows_printers(spooler);

    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error(),
              "No se pudieron listar las impresoras Windows: insufficient buffer (os error 122)");
    EXPECT_EQ(spooler.calls.size(), 2u);
}

TEST(ListWindowsPrinters, AsksAfreshOnEveryCall) {
    FakeSpooler spooler;
    spooler.printers = {SpoolerPrinterTexts{"Cocina", std::nullopt, std::nullopt}};
    ASSERT_EQ(printing::spooler::list_windows_printers(spooler)->size(), 1u);
    spooler.printers.push_back(SpoolerPrinterTexts{"Barra", std::nullopt, std::nullopt});
    ASSERT_EQ(printing::spooler::list_windows_printers(spooler)->size(), 2u);
    // Two enumeration calls per listing show that nothing is cached between listings.
    EXPECT_EQ(spooler.calls.size(), 4u);
}

// --- the check ---

struct CheckCase {
    const char* label;
    std::string given;
    std::string expected_error;  // empty: found

    friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.label; }
};

class CheckWindowsPrinter : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckWindowsPrinter, MatchesTheTrimmedNameExactly) {
    const CheckCase& c = GetParam();
    FakeSpooler spooler;
    // The list includes a name padded with spaces and one with an ideographic space inside it, to
    // test trimming against exact matching.
    spooler.printers = {SpoolerPrinterTexts{"Cocina", "Generic / Text Only", "USB001"},
                        SpoolerPrinterTexts{" Barra ", std::nullopt, std::nullopt},
                        SpoolerPrinterTexts{"Caja\xE3\x80\x80"
                                            "1",
                                            std::nullopt, std::nullopt}};

    const core::Result<void> result = printing::spooler::check_windows_printer(spooler, c.given);

    if (c.expected_error.empty()) {
        EXPECT_TRUE(result.ok()) << result.error();
    } else {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.expected_error);
    }
}

// The argument is trimmed of spaces, no-break spaces, tabs and ideographic spaces at both ends but
// not inside. The match is exact and case sensitive, and a miss quotes the trimmed name.
INSTANTIATE_TEST_SUITE_P(
    Names, CheckWindowsPrinter,
    testing::Values(CheckCase{"exact", "Cocina", ""},
                    CheckCase{"trimmed",
                              " \xC2\xA0"
                              "Cocina\t",
                              ""},
                    CheckCase{"inner_ideographic_space",
                              "Caja\xE3\x80\x80"
                              "1",
                              ""},
                    CheckCase{"other_case", "cocina", "Impresora Windows 'cocina' no encontrada"},
                    CheckCase{"upper_case", "COCINA", "Impresora Windows 'COCINA' no encontrada"},
                    CheckCase{"prefix_only", "Coci", "Impresora Windows 'Coci' no encontrada"},
                    CheckCase{"longer", "Cocina 2", "Impresora Windows 'Cocina 2' no encontrada"},
                    CheckCase{"quotes_trimmed_name", "  Bodega  ",
                              "Impresora Windows 'Bodega' no encontrada"},
                    // The listed name keeps its blanks, the argument loses them: never a match.
                    CheckCase{"listed_with_blanks", " Barra ", "Impresora Windows 'Barra' no encontrada"},
                    CheckCase{"blank", "\xE3\x80\x80 ", "Nombre de impresora Windows requerido"}),
    CaseLabel());

TEST(CheckWindowsPrinterPaths, ABlankNameIsRefusedWithoutListing) {
    FakeSpooler spooler;
    EXPECT_EQ(printing::spooler::check_windows_printer(spooler, "  ").error(),
              "Nombre de impresora Windows requerido");
    // A blank name is refused before the spooler is asked anything.
    EXPECT_TRUE(spooler.calls.empty());
}

TEST(CheckWindowsPrinterPaths, PassesTheListingErrorOn) {
    FakeSpooler spooler;
    spooler.printers = {SpoolerPrinterTexts{"Cocina", std::nullopt, std::nullopt}};
    spooler.fail_nth(Call::EnumPrinters, 2, kRpcError);
    // The listing's own error text is returned unchanged.
    EXPECT_EQ(printing::spooler::check_windows_printer(spooler, "Cocina").error(),
              "No se pudieron listar las impresoras Windows: The RPC server is unavailable. (os error 1722)");
}

TEST(CheckWindowsPrinterPaths, AnEmptyListingFindsNothing) {
    FakeSpooler spooler;
    spooler.printers = {SpoolerPrinterTexts{"Cocina", std::nullopt, std::nullopt}};
    spooler.first_needed = 0;  // the size call learned nothing
    // With no size learned, the listing is empty, so even a listed name is reported as not found.
    EXPECT_EQ(printing::spooler::check_windows_printer(spooler, "Cocina").error(),
              "Impresora Windows 'Cocina' no encontrada");
}

// --- the error message helper ---

TEST(OsErrorText, FramesTheLastErrorAfterThePrefix) {
    FakeSpooler spooler;
    // Failing the open is what sets a last error for the helper to read.
    spooler.fail(Call::Open, platform::SpoolerError{1030, "The printer or class does not exist."});
    platform::SpoolerHandle handle{};
    ASSERT_FALSE(spooler.open_printer("x", handle));
    // The helper frames the spooler's last error as prefix, colon, message and "(os error N)".
    EXPECT_EQ(printing::spooler::os_error_text(spooler, "Prefijo"),
              "Prefijo: The printer or class does not exist. (os error 1030)");
}

}  // namespace
}  // namespace spooler_test
