/*
 * Checks the bytes that logo_block_from_file builds from an image file for a given largest width:
 * an 11-byte header, the raster of dots packed eight to a byte, then a fixed four-byte tail, so
 * each block is bytes_per_row × rows + 15 bytes long. Small helpers split a block into those
 * parts. Parameterised tests cover sizes, the grey threshold for a dot, bit order, and the limits
 * of the 16-bit size fields. Other tests cover bodies that are not images and images without
 * pixels.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "printing/logo/raster.h"
#include "tests/unit/printing/logo/image_fixtures.h"

namespace printing::logo {
namespace {

using logo_test::Bytes;
using logo_test::Pixels;

// The four bytes that end every block after the raster; tail_of compares the last four bytes of a
// block against them.
const Bytes kTail = {0x0a, 0x1b, 0x61, 0x00};

// On failure this records the error and returns an empty block, so the size assertions that follow
// fail cleanly instead of dereferencing a failed result.
Bytes block_of(const Bytes& file, std::uint32_t max_width) {
    auto block = logo_block_from_file(file, max_width);
    EXPECT_TRUE(block.ok()) << block.error();
    return block.ok() ? *block : Bytes{};
}

// Little-endian 16-bit field at offsets 7 and 8: the bytes 0x30, 0x00 give 48.
std::uint32_t bytes_per_row_of(const Bytes& block) {
    return block[7] | block[8] << 8;
}
// The row count is the same kind of field at offsets 9 and 10: 0x20, 0x01 give 288.
std::uint32_t rows_of(const Bytes& block) {
    return block[9] | block[10] << 8;
}
// Everything between the 11-byte header and the 4-byte tail. The block must be at least 15 bytes
// long.
Bytes raster_of(const Bytes& block) {
    return Bytes(block.begin() + 11, block.end() - 4);
}
Bytes tail_of(const Bytes& block) {
    return Bytes(block.end() - 4, block.end());
}

TEST(LogoBlockTest, Reduces640x480ToTheDefaultWidth) {
    // Left half black, right half white.
    Pixels image = Pixels::filled(640, 480, {255});
    for (std::uint32_t y = 0; y < 480; ++y) {
        for (std::uint32_t x = 0; x < 320; ++x) image.set(x, y, {0});
    }
    const Bytes block = block_of(logo_test::encode_png(image), 384);
    // The scale is 384/640, so 480 rows become 288, and 384 dots fill 48 bytes: 48 × 288 = 13824
    // raster bytes plus 15 gives 13839. The colour edge at x = 320 maps to dot 192.
    ASSERT_EQ(block.size(), 13839u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 11),
              (Bytes{0x1b, 0x61, 0x01, 0x1d, 0x76, 0x30, 0x00, 0x30, 0x00, 0x20, 0x01}));
    EXPECT_EQ(tail_of(block), kTail);
    const Bytes raster = raster_of(block);
    ASSERT_EQ(raster.size(), 13824u);
    for (std::size_t row = 0; row < 288; ++row) {
        // Dots 0-183 black and 200-383 white; the edge itself lies in bytes 23 and 24.
        for (std::size_t byte = 0; byte < 23; ++byte) {
            ASSERT_EQ(raster[row * 48 + byte], 0xff) << row << "," << byte;
        }
        for (std::size_t byte = 25; byte < 48; ++byte) {
            ASSERT_EQ(raster[row * 48 + byte], 0x00) << row << "," << byte;
        }
    }
}

// bytes_per_row and rows are the expected header fields. For example, 200 × 5 at width 100 gives 5
// × 100 / 200 = 2.5 rows, rounded up to 3, and (100 + 7) / 8 = 13 bytes.
struct EdgeCase {
    const char* name;
    std::uint32_t width, height, max_width;
    std::uint32_t bytes_per_row, rows;
};

class LogoBlockSizeTest : public testing::TestWithParam<EdgeCase> {};

// A black image prints every dot of its block: the stretch to whole bytes
// fills the last byte with image, not with paper.
TEST_P(LogoBlockSizeTest, BlackImageFillsEveryDot) {
    const EdgeCase& c = GetParam();
    const Bytes block =
        block_of(logo_test::encode_png(Pixels::filled(c.width, c.height, {0, 0, 0})), c.max_width);
    ASSERT_EQ(block.size(), std::size_t{c.bytes_per_row} * c.rows + 15);
    EXPECT_EQ(bytes_per_row_of(block), c.bytes_per_row);
    EXPECT_EQ(rows_of(block), c.rows);
    EXPECT_EQ(raster_of(block), Bytes(std::size_t{c.bytes_per_row} * c.rows, 0xff));
    EXPECT_EQ(tail_of(block), kTail);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogoBlockSizeTest,
                         testing::Values(EdgeCase{"HalfRoundsUp", 200, 5, 100, 13, 3},
                                         EdgeCase{"HeightAtLeastOne", 1000, 1, 100, 13, 1},
                                         EdgeCase{"StretchedTo384", 1000, 333, 380, 48, 127},
                                         EdgeCase{"NotReducedButStretched", 100, 50, 384, 13, 50},
                                         EdgeCase{"OnePixel", 1, 1, 384, 1, 1}),
                         [](const testing::TestParamInfo<EdgeCase>& named) {
                             return std::string(named.param.name);
                         });

struct DotCase {
    const char* name;
    std::vector<std::uint8_t> colour;
    bool prints;
};

class LogoDotTest : public testing::TestWithParam<DotCase> {};

// An 8 x 1 image of one colour at the largest width 8 is not resampled, so
// each pixel decides its own dot.
TEST_P(LogoDotTest, PrintsWhenGreyIsBelow128) {
    const DotCase& c = GetParam();
    const Bytes block = block_of(logo_test::encode_png(Pixels::filled(8, 1, c.colour)), 8);
    EXPECT_EQ(raster_of(block), Bytes{static_cast<std::uint8_t>(c.prints ? 0xff : 0x00)});
}

// The greys come from BT.709 weights. Green 179 gives 0.7152 × 179 ≈ 128.0, so it does not print.
// Magenta gives about 54.2 + 42.9 + 18.4 = 115.5, so it prints. Alpha blends onto white: black at
// alpha 100 gives 255 × 155 / 255 = 155 and does not print, while alpha 160 gives 95 and prints.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogoDotTest,
    testing::Values(DotCase{"Grey127", {127}, true}, DotCase{"Grey128", {128}, false},
                    DotCase{"Rgb127", {127, 127, 127}, true}, DotCase{"Rgb128", {128, 128, 128}, false},
                    DotCase{"Black", {0, 0, 0}, true}, DotCase{"White", {255, 255, 255}, false},
                    // BT.709 weights: green counts most, blue least. (With the
                    // older 0.299/0.587/0.114 weights both of these would flip.)
                    DotCase{"Green179IsLight", {0, 179, 0}, false},
                    DotCase{"MagentaIsDark", {255, 60, 255}, true},
                    // Transparent pixels are paper; opaque ones keep their colour.
                    DotCase{"TransparentBlack", {0, 0, 0, 0}, false},
                    DotCase{"OpaqueBlackWithAlpha", {0, 0, 0, 255}, true},
                    DotCase{"TransparentGreyAlpha", {0, 0}, false},
                    DotCase{"MostlyTransparentBlack", {0, 0, 0, 100}, false},
                    DotCase{"MostlyOpaqueBlack", {0, 0, 0, 160}, true}),
    [](const testing::TestParamInfo<DotCase>& named) { return std::string(named.param.name); });

TEST(LogoBlockTest, PacksRowsFromTheTopWithBit7Leftmost) {
    // 16 x 2: row 0 has black at x = 0 and x = 9, row 1 at x = 7 and x = 15.
    Pixels image = Pixels::filled(16, 2, {255});
    image.set(0, 0, {0});
    image.set(9, 0, {0});
    image.set(7, 1, {0});
    image.set(15, 1, {0});
    const Bytes block = block_of(logo_test::encode_png(image), 16);
    EXPECT_EQ(bytes_per_row_of(block), 2u);
    EXPECT_EQ(rows_of(block), 2u);
    // Row 0: x = 0 sets bit 7 of byte 0 (0x80), and x = 9 sets bit 6 of byte 1 (0x40). Row 1: x =
    // 7 and x = 15 each set bit 0, giving 0x01 twice.
    EXPECT_EQ(raster_of(block), (Bytes{0x80, 0x40, 0x01, 0x01}));
}

TEST(LogoBlockTest, LargestWidthZeroGivesRowsWithoutBytes) {
    const Bytes block = block_of(logo_test::encode_png(Pixels::filled(10, 10, {0})), 0);
    // Width 0 gives 0 bytes per row, and the height, 10 × 0 / 10 = 0, is still raised to one row.
    // The header is therefore followed directly by the tail.
    EXPECT_EQ(block, (Bytes{0x1b, 0x61, 0x01, 0x1d, 0x76, 0x30, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0a, 0x1b,
                            0x61, 0x00}));
}

struct FitCase {
    const char* name;
    std::uint32_t width, height, max_width;
    bool fits;
};

class LogoBlockFitTest : public testing::TestWithParam<FitCase> {};

TEST_P(LogoBlockFitTest, RefusesWhatTheSizeFieldsCannotHold) {
    const FitCase& c = GetParam();
    const auto block =
        logo_block_from_file(logo_test::encode_png(Pixels::filled(c.width, c.height, {0})), c.max_width);
    if (c.fits) {
        ASSERT_TRUE(block.ok()) << block.error();
        // Both limits stay below max_width, so nothing is reduced. The block keeps the full width,
        // rounded up to whole bytes.
        EXPECT_EQ(block->size(), std::size_t{(c.width + 7) / 8} * c.height + 15);
    } else {
        ASSERT_FALSE(block.ok());
        EXPECT_TRUE(block.error().starts_with("Error decodificando imagen del logo: ")) << block.error();
        EXPECT_NE(block.error().find("does not fit"), std::string::npos) << block.error();
    }
}

// Each field holds at most 65535. A width of 524280 = 65535 × 8 needs exactly 65535 bytes per row,
// and one pixel more would need 65536.
INSTANTIATE_TEST_SUITE_P(Cases, LogoBlockFitTest,
                         testing::Values(FitCase{"MostRows", 1, 65535, 384, true},
                                         FitCase{"TooManyRows", 1, 65536, 384, false},
                                         FitCase{"WidestRow", 524280, 1, 600000, true},
                                         FitCase{"TooWideRow", 524281, 1, 600000, false}),
                         [](const testing::TestParamInfo<FitCase>& named) {
                             return std::string(named.param.name);
                         });

TEST(LogoBlockTest, BodiesThatAreNoImageFailAtDecoding) {
    const std::string html = "<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>";
    Bytes damaged = logo_test::encode_png(Pixels::filled(20, 20, {0, 0, 0}));
    // Half a PNG is kept as a damaged file, alongside an HTML error page and an empty body.
    damaged.resize(damaged.size() / 2);
    for (const Bytes& body : {Bytes(html.begin(), html.end()), damaged, Bytes{}}) {
        const auto block = logo_block_from_file(body, 384);
        ASSERT_FALSE(block.ok());
        EXPECT_TRUE(block.error().starts_with("Error decodificando imagen del logo: ")) << block.error();
        // Each error must carry a message of its own after the common prefix.
        EXPECT_GT(block.error().size(), std::string_view("Error decodificando imagen del logo: ").size());
    }
}

// An image without pixels is a decoding failure, whatever the largest width.
TEST(LogoBlockTest, ImagesWithoutPixelsAreRefused) {
    for (const auto& [width, height] : {std::pair{0u, 5u}, std::pair{5u, 0u}, std::pair{0u, 0u}}) {
        for (const std::uint32_t max_width : {384u, 0u, 3u}) {
            // Allocation accepts a zero side; only logo_block_from_image refuses it, whatever the
            // largest width.
            auto image = Image::allocate(width, height, 3);
            ASSERT_TRUE(image.ok());
            const auto block = logo_block_from_image(*image, max_width);
            ASSERT_FALSE(block.ok()) << width << "x" << height << " for " << max_width;
            EXPECT_TRUE(block.error().starts_with("Error decodificando imagen del logo: ")) << block.error();
        }
    }
}

}  // namespace
}  // namespace printing::logo
