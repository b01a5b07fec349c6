/*
 * Checks logo::insert_logo against a table of byte streams. Each stream must get kBlock spliced in
 * right after its first ESC @ pair (bytes 1b 40), or at the front when no such pair occurs in that
 * order. A second check confirms that only the block's bytes were added.
 */
#include <gtest/gtest.h>

#include "printing/logo/logo.h"

namespace printing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// None of these bytes occur in any case's stream, so where they land in the result is unambiguous.
const Bytes kBlock = {0xb1, 0xb2, 0xb3};

struct InsertCase {
    const char* name;
    Bytes stream;
    Bytes expected;
};

class InsertLogoTest : public testing::TestWithParam<InsertCase> {};

TEST_P(InsertLogoTest, PutsTheBlockAfterTheFirstInitialise) {
    const InsertCase& c = GetParam();
    const Bytes result = logo::insert_logo(c.stream, kBlock);
    EXPECT_EQ(result, c.expected);
    // This catches an insert that overwrites bytes instead of adding them; AtTheStart, for
    // example, must grow from 4 to 7 bytes.
    EXPECT_EQ(result.size(), c.stream.size() + kBlock.size());
}

// The lambda makes each case's name its test name, so names must stay unique and be valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertLogoTest,
    testing::Values(
        InsertCase{"AtTheStart", {0x1b, 0x40, 0x41, 0x0a}, {0x1b, 0x40, 0xb1, 0xb2, 0xb3, 0x41, 0x0a}},
        InsertCase{"AtTheEnd", {0x41, 0x1b, 0x40}, {0x41, 0x1b, 0x40, 0xb1, 0xb2, 0xb3}},
        InsertCase{"SingleByte", {0x41}, {0xb1, 0xb2, 0xb3, 0x41}},
        InsertCase{"Empty", {}, {0xb1, 0xb2, 0xb3}},
        // Only the first pair counts; a lone ESC or @ does not.
        InsertCase{"FirstOfTwo",
                   {0x40, 0x1b, 0x41, 0x1b, 0x40, 0x1b, 0x40},
                   {0x40, 0x1b, 0x41, 0x1b, 0x40, 0xb1, 0xb2, 0xb3, 0x1b, 0x40}},
        InsertCase{"NoPair", {0x40, 0x1b}, {0xb1, 0xb2, 0xb3, 0x40, 0x1b}},
        // ESC ESC @: the pair is the second ESC and the @.
        InsertCase{"AfterAnotherEsc", {0x1b, 0x1b, 0x40, 0x0a}, {0x1b, 0x1b, 0x40, 0xb1, 0xb2, 0xb3, 0x0a}}),
    [](const testing::TestParamInfo<InsertCase>& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace printing
