/*
 * Table-driven checks of PrinterType::parse. Only the exact lower-case words "network", "usb" and
 * "windows" map to their kinds. Any other text becomes Unknown, including a change of case,
 * blanks, a prefix, an extra character, an embedded NUL and the empty string. text() always
 * returns the input unchanged, and each row runs as its own named test.
 */
#include "printing/printer_target.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using Kind = printing::PrinterType::Kind;

// text is a std::string rather than a const char*, so a row can hold bytes past a NUL.
struct TypeCase {
    const char* name;
    std::string text;
    Kind kind;
};

// A failing case prints as its name, not as the bytes of the struct.
void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << c.name;
}

class PrinterTypeParse : public ::testing::TestWithParam<TypeCase> {};

// Only the three exact words name a transport; every type keeps its text as
// received, since the unknown-type answer quotes it.
TEST_P(PrinterTypeParse, NamesATransportOnlyForTheExactWords) {
    const TypeCase& c = GetParam();
    const printing::PrinterType type = printing::PrinterType::parse(c.text);
    EXPECT_EQ(type.kind(), c.kind);
    EXPECT_EQ(type.text(), c.text);
}

// The embedded_nul row builds its string with an explicit length of 4; a plain literal would stop
// at the NUL and turn the case into "usb".
INSTANTIATE_TEST_SUITE_P(Table, PrinterTypeParse,
                         ::testing::Values(TypeCase{"network", "network", Kind::Network},
                                           TypeCase{"usb", "usb", Kind::Usb},
                                           TypeCase{"windows", "windows", Kind::Windows},
                                           TypeCase{"upper_case", "USB", Kind::Unknown},
                                           TypeCase{"capitalised", "Network", Kind::Unknown},
                                           TypeCase{"mixed_case", "wIndows", Kind::Unknown},
                                           TypeCase{"leading_blank", " network", Kind::Unknown},
                                           TypeCase{"trailing_line_feed", "usb\n", Kind::Unknown},
                                           TypeCase{"prefix_of_a_word", "net", Kind::Unknown},
                                           TypeCase{"word_and_more", "usb2", Kind::Unknown},
                                           TypeCase{"embedded_nul", std::string("usb\0", 4), Kind::Unknown},
                                           TypeCase{"empty", "", Kind::Unknown},
                                           TypeCase{"other_word", "lpt", Kind::Unknown}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
