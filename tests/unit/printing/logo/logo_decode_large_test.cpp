// Images of more than 2^24 pixels, up to the cap of 2^26: phone and camera
// photographs. Above 2^24 pixels a JPEG may be decoded reduced (where the
// system's decoder can: libjpeg's DCT scaling on Linux; the imaging component
// gives every image at its full size), but never below twice the logo's
// width; at 2^24 pixels and below every image is decoded whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "printing/logo/decode.h"
#include "printing/logo/raster.h"
#include "tests/unit/printing/logo/decode_checks.h"
#include "tests/unit/printing/logo/image_fixtures.h"
#include "tests/unit/printing/logo/jpeg_fixtures.h"

namespace printing::logo {
namespace {

using namespace logo_test;

constexpr Colour kBlack = {0, 0, 0};
constexpr Colour kWhite = {255, 255, 255};

// A logo as a photograph holds one: a black rectangle over the middle third
// of each side, on white, its edges on multiples of 16 pixels, so that every
// block of the blocky JPEG (and every 4:2:0 chroma block) lies on one side.
struct MiddleThird {
    std::uint32_t left, right, top, bottom;

    MiddleThird(std::uint32_t width, std::uint32_t height)
        : left(width / 48 * 16),
          right(width * 2 / 48 * 16),
          top(height / 48 * 16),
          bottom(height * 2 / 48 * 16) {}

    bool black(double x, double y) const { return x >= left && x < right && y >= top && y < bottom; }
    Colour operator()(std::uint32_t x, std::uint32_t y) const { return black(x, y) ? kBlack : kWhite; }
};

// The blocky JPEG of the middle-third logo; made once per size.
const Bytes& middle_third_jpeg(std::uint32_t width, std::uint32_t height, int channels) {
    static std::map<std::tuple<std::uint32_t, std::uint32_t, int>, Bytes> made;
    Bytes& jpeg = made[{width, height, channels}];
    if (jpeg.empty()) jpeg = encode_blocky_jpeg(width, height, channels, MiddleThird(width, height));
    return jpeg;
}

bool dot_of(const std::vector<std::uint8_t>& block, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t bytes_per_row = block[7] | block[8] << 8;
    return ((block[11 + std::size_t{y} * bytes_per_row + x / 8] >> (7 - x % 8)) & 1) != 0;
}

TEST(LargeImageTest, PngOf8192x8192PrintsItsLogo) {
    // Grey, the left half black: refused at more than 2^24 pixels before.
    Pixels pixels{8192, 8192, 1, Bytes(std::size_t{8192} * 8192, 255)};
    for (std::uint32_t y = 0; y < pixels.height; ++y) std::memset(pixels.at(0, y), 0, 4096);
    const auto block = logo_block_from_file(encode_png(pixels), 384);
    ASSERT_TRUE(block.ok()) << block.error();
    ASSERT_EQ(block->size(), 48u * 384 + 15);
    EXPECT_EQ(block->at(7) | block->at(8) << 8, 48);
    EXPECT_EQ(block->at(9) | block->at(10) << 8, 384);
    for (std::uint32_t y = 0; y < 384; ++y) {
        // Dots 0-183 black and 200-383 white; the edge itself lies in bytes 23 and 24.
        for (std::uint32_t x = 0; x < 184; ++x) ASSERT_TRUE(dot_of(*block, x, y)) << x << "," << y;
        for (std::uint32_t x = 200; x < 384; ++x) ASSERT_FALSE(dot_of(*block, x, y)) << x << "," << y;
    }
}

// A side may be as long as the pixel cap lets an image be wide: a PNG strip of
// 2^26 pixels (whose data is missing here) fails on its data, as a short one
// does, not on its size. The resampler refuses such strips (too many pixels
// for each dot), but the size of the file alone does not.
TEST(LargeImageTest, PngSideAsLongAsThePixelCap) {
    const std::string short_strip = decode_error(png_header_only(64, 1, 0));
    EXPECT_EQ(decode_error(png_header_only(std::uint32_t{1} << 26, 1, 0)), short_strip);
    EXPECT_EQ(decode_error(png_header_only(1, std::uint32_t{1} << 26, 0)), short_strip);
}

struct ReductionCase {
    const char* name;
    std::uint32_t width, height;
    int channels;
    std::uint64_t least_width;
    // As libjpeg's DCT scaling makes it: the size in eighths, rounded up.
    std::uint32_t reduced_width, reduced_height;
};

class JpegReductionTest : public testing::TestWithParam<ReductionCase> {};

TEST_P(JpegReductionTest, TakesTheSmallestScaleThatKeepsTheLeastWidth) {
    const ReductionCase& c = GetParam();
    const Bytes& jpeg = middle_third_jpeg(c.width, c.height, c.channels);
    auto decoded = decode_logo_image_reduced(jpeg, c.least_width);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->file_width, c.width);
    EXPECT_EQ(decoded->file_height, c.height);
    const Image& image = decoded->image;
#ifdef _WIN32
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
#else
    EXPECT_EQ(image.width, c.reduced_width);
    EXPECT_EQ(image.height, c.reduced_height);
#endif
    ASSERT_EQ(image.channels, c.channels);
    // The picture is the same at any scale: black in the middle, white at the corners.
    const auto sample = [&](double fx, double fy) {
        const auto x = static_cast<std::uint32_t>(fx * image.width);
        const auto y = static_cast<std::uint32_t>(fy * image.height);
        return image.pixels[(std::size_t{y} * image.width + x) * static_cast<std::size_t>(image.channels)];
    };
    EXPECT_LE(sample(0.5, 0.5), 8);
    EXPECT_GE(sample(0.0, 0.0), 247);
    EXPECT_GE(sample(0.99, 0.99), 247);
}

INSTANTIATE_TEST_SUITE_P(Cases, JpegReductionTest,
                         testing::Values(
                             // Accepted before, and decoded exactly as before: whole.
                             ReductionCase{"AtTheFullSizeLimit", 4096, 4096, 1, 768, 4096, 4096},
                             // One row of blocks more: a quarter (an eighth would be 512 wide).
                             ReductionCase{"JustAboveTheLimit", 4096, 4104, 1, 768, 1024, 1026},
                             ReductionCase{"AnEighthFor384Dots", 8000, 6000, 1, 768, 1000, 750},
                             ReductionCase{"AQuarterFor800Dots", 8000, 6000, 1, 1600, 2000, 1500},
                             ReductionCase{"FiveEighthsJustWideEnough", 8000, 6000, 1, 5000, 5000, 3750},
                             // Seven eighths would be 7000 wide.
                             ReductionCase{"WholeWhenNoScaleIsWideEnough", 8000, 6000, 1, 7001, 8000, 6000},
                             ReductionCase{"AsFarAsItGoes", 8000, 6000, 1, 0, 1000, 750},
                             // 4:2:0 colour, as cameras write it: an eighth would be 750 wide.
                             ReductionCase{"Colour6000x4000", 6000, 4000, 3, 768, 1500, 1000},
                             ReductionCase{"ColourAtThePixelCap", 8192, 8192, 3, 768, 1024, 1024}),
                         [](const testing::TestParamInfo<ReductionCase>& named) {
                             return std::string(named.param.name);
                         });

struct BlockCase {
    const char* name;
    std::uint32_t width, height;
    int channels;
    std::uint32_t max_width;
    // Decoded for the logo: the smallest scale at least twice its dots wide.
    std::uint32_t reduced_width;
};

class LargeJpegBlockTest : public testing::TestWithParam<BlockCase> {};

// The block of a reduced decoding has the size of the whole image's, and the
// same dots but for some along the rectangle's edges, where the grey is near
// the threshold.
TEST_P(LargeJpegBlockTest, GivesTheDotsOfTheWholeImage) {
    const BlockCase& c = GetParam();
    const Bytes& jpeg = middle_third_jpeg(c.width, c.height, c.channels);
    const auto decoded = decode_logo_file(jpeg, c.max_width);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
#ifdef _WIN32
    EXPECT_EQ(decoded->image.width, c.width);
#else
    EXPECT_EQ(decoded->image.width, c.reduced_width);
#endif
    const auto block = logo_block_from_file(jpeg, c.max_width);
    ASSERT_TRUE(block.ok()) << block.error();
    auto whole = decode_logo_image(jpeg);
    ASSERT_TRUE(whole.ok()) << whole.error();
    const auto expected = logo_block_from_image(flatten_on_white(std::move(whole).value()), c.max_width);
    ASSERT_TRUE(expected.ok()) << expected.error();
    ASSERT_EQ(block->size(), expected->size());
    ASSERT_TRUE(std::equal(block->begin(), block->begin() + 11, expected->begin()));

    const LogoSize size = logo_size(c.width, c.height, c.max_width);
    const double scale_x = static_cast<double>(c.width) / static_cast<double>(size.dots);
    const double scale_y = static_cast<double>(c.height) / size.height;
    const MiddleThird logo(c.width, c.height);
    const auto near_edge = [&](std::uint32_t x, std::uint32_t y) {
        const double edges_x[] = {logo.left / scale_x, logo.right / scale_x};
        const double edges_y[] = {logo.top / scale_y, logo.bottom / scale_y};
        for (const double edge : edges_x) {
            if (std::fabs(x + 0.5 - edge) < 1.5) return true;
        }
        for (const double edge : edges_y) {
            if (std::fabs(y + 0.5 - edge) < 1.5) return true;
        }
        return false;
    };
    for (std::uint32_t y = 0; y < size.height; ++y) {
        for (std::uint32_t x = 0; x < size.dots; ++x) {
            if (near_edge(x, y)) continue;
            ASSERT_EQ(dot_of(*block, x, y), logo.black((x + 0.5) * scale_x, (y + 0.5) * scale_y))
                << x << "," << y;
            ASSERT_EQ(dot_of(*block, x, y), dot_of(*expected, x, y)) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeJpegBlockTest,
                         testing::Values(BlockCase{"Grey8000x6000", 8000, 6000, 1, 384, 1000},
                                         // An eighth would be 750 wide, less than 2 x 576.
                                         BlockCase{"Colour6000x4000For576Dots", 6000, 4000, 3, 576, 1500}),
                         [](const testing::TestParamInfo<BlockCase>& named) {
                             return std::string(named.param.name);
                         });

// At 2^24 pixels the block is exactly that of the whole image, also where a
// reduced decoding would lose the detail that decides the dots.
TEST(LargeImageTest, JpegAtTheFullSizeLimitKeepsEveryDot) {
    // Grey 128 (which does not print) with half a cosine across every block,
    // 35 levels up and down: a dot that takes in more of a block's dark half
    // prints. An eighth of the image (which would still be twice as wide as
    // a logo of 256 dots) would be flat 128, and print nothing.
    const auto grey_128 = [](std::uint32_t, std::uint32_t) { return Colour{128, 128, 128}; };
    const Bytes jpeg = encode_blocky_jpeg(4096, 4096, 1, grey_128, 200);
    constexpr std::uint32_t kMaxWidth = 256;
    const auto block = logo_block_from_file(jpeg, kMaxWidth);
    ASSERT_TRUE(block.ok()) << block.error();
    auto whole = decode_logo_image(jpeg);
    ASSERT_TRUE(whole.ok()) << whole.error();
    const auto expected = logo_block_from_image(flatten_on_white(std::move(whole).value()), kMaxWidth);
    ASSERT_TRUE(expected.ok()) << expected.error();
    EXPECT_TRUE(*block == *expected);
    const auto printed =
        std::count_if(block->begin() + 11, block->end() - 4, [](std::uint8_t byte) { return byte != 0; });
    EXPECT_GT(printed, 0);
}

}  // namespace
}  // namespace printing::logo
