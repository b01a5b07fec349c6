/*
 * Checks logo_size against a table of cases, each giving an image size, the largest printable
 * width and the expected width, height, dots and bytes per row. The cases show the rule: the width
 * is the image width capped at the largest width, never enlarged; the height is scaled by that
 * width and is at least one row; dots round the width up to a multiple of eight, and bytes per row
 * are dots divided by eight. For example, 100 columns give 104 dots and 13 bytes.
 */
#include <gtest/gtest.h>

#include "printing/logo/raster.h"

namespace printing::logo {
namespace {

// The first four values after the name are inputs and the rest are the expected results; name also
// becomes the test's name, so it must be unique and made of letters and digits.
struct SizeCase {
    const char* name;
    std::uint32_t image_width, image_height, max_width;
    std::uint32_t width, height;
    std::uint64_t dots, bytes_per_row;
};

class LogoSizeTest : public testing::TestWithParam<SizeCase> {};

// All four outputs are checked for every case, so a case that only concerns the height still pins
// the width and row size.
TEST_P(LogoSizeTest, FollowsTheSizeRule) {
    const SizeCase& c = GetParam();
    const LogoSize size = logo_size(c.image_width, c.image_height, c.max_width);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    EXPECT_EQ(size.dots, c.dots);
    EXPECT_EQ(size.bytes_per_row, c.bytes_per_row);
}

// Each test is named after its case's name field, so a failing case can be found by name.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogoSizeTest,
    testing::Values(SizeCase{"Reduced640x480To384", 640, 480, 384, 384, 288, 384, 48},
                    // 2.5 rounds away from zero (half to even would give 2).
                    SizeCase{"HalfRoundsAwayFromZero", 200, 5, 100, 100, 3, 104, 13},
                    SizeCase{"ZeroHeightBecomesOne", 1000, 1, 100, 100, 1, 104, 13},
                    // 126.54 from the width 380, then stretched to 384 dots.
                    SizeCase{"HeightFromUnroundedWidth", 1000, 333, 380, 380, 127, 384, 48},
                    SizeCase{"NarrowerImageNotEnlarged", 100, 50, 384, 100, 50, 104, 13},
                    SizeCase{"ExactlyTheLargestWidth", 384, 10, 384, 384, 10, 384, 48},
                    // 100/144 in single precision times 90 is 62.4999962: 62, where the
                    // exact 62.5 (or 90*100 first, or double precision) would give 63.
                    SizeCase{"SinglePrecisionRatioFirst", 144, 90, 100, 100, 62, 104, 13},
                    SizeCase{"SinglePrecisionRatioFirstAgain", 560, 42, 380, 380, 28, 384, 48},
                    SizeCase{"LargestWidthZero", 10, 10, 0, 0, 1, 0, 0},
                    SizeCase{"OnePixel", 1, 1, 384, 1, 1, 8, 1}),
    [](const testing::TestParamInfo<SizeCase>& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace printing::logo
