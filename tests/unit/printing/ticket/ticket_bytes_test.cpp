/*
 * Checks the exact bytes that build_ticket_bytes produces for a list of ticket lines. The output
 * is a fixed two-byte head (0x1b 0x40) and then, per line, nine command bytes, the text unchanged
 * and a 0x0a. It ends with the fixed fifteen-byte kTail, so its length is 17 plus ten plus the
 * text length for each line. The single-line table varies one option at a time within that frame,
 * and the other tests cover raw text bytes, several lines in order, and the buffer's final
 * capacity.
 */
#include <gtest/gtest.h>

#include <vector>

#include "printing/ticket/ticket_bytes.h"

namespace printing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fifteen bytes that close every ticket; with the two-byte head they make the 17 bytes of an empty
// ticket.
const Bytes kTail = {0x1b, 0x45, 0x00, 0x1d, 0x21, 0x00, 0x1b, 0x61,
                     0x00, 0x0a, 0x0a, 0x0a, 0x1d, 0x56, 0x00};

// Joins the parts in the order given, so each expected ticket is written as head, lines, tail.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(BuildTicketBytes, EmptyTicketIsTheSeventeenBytes) {
    EXPECT_EQ(ticket::build_ticket_bytes({}), (Bytes{0x1b, 0x40, 0x1b, 0x45, 0x00, 0x1d, 0x21, 0x00, 0x1b,
                                                     0x61, 0x00, 0x0a, 0x0a, 0x0a, 0x1d, 0x56, 0x00}));
}

// Traced: 2 head bytes, 9 command bytes, 'A' (0x41) and 0x0a, then 15 tail bytes, so 2 + 11 + 15 =
// 28.
TEST(BuildTicketBytes, CentredBoldDoubleHeightLineIsTwentyEightBytes) {
    const std::vector<ticket::TicketLine> lines = {{"A", "center", true, true}};
    const Bytes bytes = ticket::build_ticket_bytes(lines);
    EXPECT_EQ(
        bytes,
        concat({{0x1b, 0x40}, {0x1b, 0x61, 0x01, 0x1b, 0x45, 0x01, 0x1d, 0x21, 0x10, 0x41, 0x0a}, kTail}));
    EXPECT_EQ(bytes.size(), 28u);
}

struct LineCase {
    const char* name;
    ticket::TicketLine line;
    // The three command arguments written before the text: ESC a, ESC E, GS !.
    std::uint8_t justification;
    std::uint8_t emphasis;
    std::uint8_t size;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class OneLine : public testing::TestWithParam<LineCase> {};

TEST_P(OneLine, IsWrittenBetweenHeadAndTail) {
    const LineCase& c = GetParam();
    const std::vector<ticket::TicketLine> lines = {c.line};
    // Nine bytes in the order ESC a, ESC E, GS !, each followed by its argument; the text and 0x0a
    // come after them.
    Bytes expected_line = {0x1b, 0x61, c.justification, 0x1b, 0x45, c.emphasis, 0x1d, 0x21, c.size};
    expected_line.insert(expected_line.end(), c.line.text.begin(), c.line.text.end());
    expected_line.push_back(0x0a);
    EXPECT_EQ(ticket::build_ticket_bytes(lines), concat({{0x1b, 0x40}, expected_line, kTail}));
}

// The rules shown: align "center" gives 1 and "right" gives 2, while any other text, or none,
// gives 0. Bold true gives 1, double_height true gives 0x10, and an unset option writes the same
// as false.
INSTANTIATE_TEST_SUITE_P(Options, OneLine,
                         testing::Values(LineCase{"empty_text_no_options", {"", {}, {}, {}}, 0, 0, 0x00},
                                         LineCase{"center", {"", "center", {}, {}}, 1, 0, 0x00},
                                         LineCase{"right", {"", "right", {}, {}}, 2, 0, 0x00},
                                         // Only the exact words count; anything else is left.
                                         LineCase{"Center_is_left", {"", "Center", {}, {}}, 0, 0, 0x00},
                                         LineCase{"left_is_left", {"", "left", {}, {}}, 0, 0, 0x00},
                                         LineCase{"RIGHT_is_left", {"", "RIGHT", {}, {}}, 0, 0, 0x00},
                                         LineCase{"centre_is_left", {"", "centre", {}, {}}, 0, 0, 0x00},
                                         LineCase{"empty_align_is_left", {"", "", {}, {}}, 0, 0, 0x00},
                                         LineCase{"bold_false", {"", {}, false, {}}, 0, 0, 0x00},
                                         LineCase{"bold_true", {"", {}, true, {}}, 0, 1, 0x00},
                                         LineCase{"double_height_false", {"", {}, {}, false}, 0, 0, 0x00},
                                         LineCase{
                                             "double_height_true_is_0x10", {"", {}, {}, true}, 0, 0, 0x10},
                                         LineCase{"all_set", {"x", "right", true, true}, 2, 1, 0x10}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(BuildTicketBytes, TextBytesGoOutUnchanged) {
    // The two bytes of the accented letter go out as they are, with no conversion.
    const std::vector<ticket::TicketLine> accented = {{"\xc3\xa9", {}, {}, {}}};
    EXPECT_EQ(
        ticket::build_ticket_bytes(accented),
        concat(
            {{0x1b, 0x40}, {0x1b, 0x61, 0x00, 0x1b, 0x45, 0x00, 0x1d, 0x21, 0x00, 0xc3, 0xa9, 0x0a}, kTail}));

    // The explicit length 5 keeps the embedded zero byte, where a plain literal would stop. The
    // newline inside the text is written raw, so this line carries two 0x0a bytes.
    const std::vector<ticket::TicketLine> controls = {{std::string("a\n\x1b\x00z", 5), {}, {}, {}}};
    EXPECT_EQ(
        ticket::build_ticket_bytes(controls),
        concat({{0x1b, 0x40},
                {0x1b, 0x61, 0x00, 0x1b, 0x45, 0x00, 0x1d, 0x21, 0x00, 'a', 0x0a, 0x1b, 0x00, 'z', 0x0a},
                kTail}));
}

// The text lengths are 6, 10 (the accented letter takes two bytes) and 0, so 17 + 16 + 20 + 10 =
// 63 bytes.
TEST(BuildTicketBytes, LinesInOrderAndLengthIsSeventeenPlusTenPlusTextPerLine) {
    const std::vector<ticket::TicketLine> lines = {
        {"Tienda", "center", true, true},
        {"Caf\xc3\xa9 1,50", {}, {}, {}},
        {"", "right", false, false},
    };
    const Bytes bytes = ticket::build_ticket_bytes(lines);
    EXPECT_EQ(bytes.size(), 17u + (10 + 6) + (10 + 10) + (10 + 0));
    EXPECT_EQ(
        bytes,
        concat({{0x1b, 0x40},
                {0x1b, 0x61, 0x01, 0x1b, 0x45, 0x01, 0x1d, 0x21, 0x10, 'T', 'i', 'e', 'n', 'd', 'a', 0x0a},
                {0x1b, 0x61, 0x00, 0x1b, 0x45, 0x00, 0x1d, 0x21, 0x00, 'C',
                 'a',  'f',  0xc3, 0xa9, ' ',  '1',  ',',  '5',  '0',  0x0a},
                {0x1b, 0x61, 0x02, 0x1b, 0x45, 0x00, 0x1d, 0x21, 0x00, 0x0a},
                kTail}));
    // Sized once: the buffer never grew past what it needed.
    EXPECT_EQ(bytes.capacity(), bytes.size());
}

}  // namespace
}  // namespace printing
