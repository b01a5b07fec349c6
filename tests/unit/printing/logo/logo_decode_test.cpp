/*
 * Checks the logo decoder on PNG, BMP, JPEG, GIF, ICO and WebP files built by the fixtures. Each
 * file is either decoded with decode_opaque, whose samples are compared with the expected pixels
 * after transparency is laid on white, or passed to decode_error, whose message must contain a
 * given phrase. Parameterised suites run one check over channel counts, BMP layouts, padding cuts
 * or failing files, and each case is named after its name field. The GIF frame tests call
 * decode_logo_image directly so they can see the alpha channel. One test goes through
 * logo_block_from_file to check the error frame that a pixel-less image is reported with.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "printing/logo/decode.h"
#include "printing/logo/raster.h"
#include "tests/unit/printing/logo/decode_checks.h"
#include "tests/unit/printing/logo/image_fixtures.h"
#include "tests/unit/printing/logo/jpeg_fixtures.h"

namespace printing::logo {
namespace {

using namespace logo_test;

// The parameter is the PNG's channel count: grey, grey with alpha, RGB and RGBA.
class LosslessDecodeTest : public testing::TestWithParam<int> {};

// Alpha does not survive the opaque result, so grey with alpha comes out as one channel and RGBA
// as three. The expected samples are the same six pixels, already laid on white.
TEST_P(LosslessDecodeTest, PngKeepsEverySample) {
    const int channels = GetParam();
    const Opaque image = decode_opaque(logo_test::encode_png(six_pixels(channels)));
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.channels, channels <= 2 ? 1 : 3);
    EXPECT_EQ(image.samples, six_pixels_on_white(channels));
}

INSTANTIATE_TEST_SUITE_P(Channels, LosslessDecodeTest, testing::Values(1, 2, 3, 4));

// BMP files are written in colour, with or without alpha.
class BmpDecodeTest : public testing::TestWithParam<int> {};

// The expected samples come from the same helper as the PNG test, so a BMP and a PNG of the same
// pixels must decode to identical bytes.
TEST_P(BmpDecodeTest, BmpKeepsEverySample) {
    const int channels = GetParam();
    const Opaque image = decode_opaque(logo_test::encode_bmp(six_pixels(channels)));
    EXPECT_EQ(image.samples, six_pixels_on_white(channels));
}

INSTANTIATE_TEST_SUITE_P(Channels, BmpDecodeTest, testing::Values(3, 4));

TEST(LogoDecodeTest, PngPaletteWithTransparency) {
    // The indices 0, 1, 2, 1 select black, red and (20, 30, 40). The transparency entries 255, 0,
    // 255 make index 1 fully transparent, so both red pixels come out white: 0,0,0 / 255,255,255 /
    // 20,30,40 / 255,255,255.
    const Opaque image = decode_opaque(
        logo_test::encode_png_palette(4, 1, {0, 1, 2, 1}, {0, 0, 0, 255, 0, 0, 20, 30, 40}, {255, 0, 255}));
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(image.samples, (Bytes{0, 0, 0, 255, 255, 255, 20, 30, 40, 255, 255, 255}));
}

class Png16BitTest : public testing::TestWithParam<int> {};

// Each 16-bit sample must be cut to its high byte rather than rounded: 0x7fff gives 0x7f rather
// than 0x80, and 0x80ff gives 0x80 rather than 0x81.
TEST_P(Png16BitTest, SamplesKeepTheirHighByte) {
    // Two pixels: the first of samples 0x0000, 0x7fff, 0xffff, ... in turn,
    // the second of 0xffff, 0x00ff, ...; alpha always opaque.
    const int channels = GetParam();
    static constexpr std::uint16_t kSamples[] = {0x0000, 0x7fff, 0xffff, 0x80ff, 0x00ff, 0x1234};
    std::vector<std::uint16_t> samples;
    Bytes expected;
    for (int pixel = 0; pixel < 2; ++pixel) {
        for (int c = 0; c < channels; ++c) {
            // With 2 or 4 channels the last one is alpha. It is set to 0xffff so that laying the
            // pixels on white leaves them unchanged, and it is left out of the expected samples.
            const bool alpha = channels % 2 == 0 && c == channels - 1;
            // The index (pixel * 3 + c) % 6 walks through the table: pixel 0 starts at 0x0000, and
            // pixel 1 starts at kSamples[3], which is 0x80ff and gives 128.
            const std::uint16_t sample = alpha ? 0xffff : kSamples[(pixel * 3 + c) % 6];
            samples.push_back(sample);
            if (!alpha) expected.push_back(static_cast<std::uint8_t>(sample >> 8));
        }
    }
    const Opaque image = decode_opaque(logo_test::encode_png16(2, 1, channels, samples));
    EXPECT_EQ(image.channels, channels <= 2 ? 1 : 3);
    EXPECT_EQ(image.samples, expected);
}

INSTANTIATE_TEST_SUITE_P(Channels, Png16BitTest, testing::Values(1, 2, 3, 4));

class JpegColourTest : public testing::TestWithParam<bool> {};

TEST_P(JpegColourTest, TwoHalvesSurvive) {
    // Two flat halves survive lossy coding within a few levels, sequential
    // or progressive.
    Pixels colour = Pixels::filled(16, 16, {200, 20, 20});
    // The left half (x < 8) keeps red (200, 20, 20) and the right half becomes blue (20, 20, 220).
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 8; x < 16; ++x) {
            colour.set(x, y, {20, 20, 220});
        }
    }
    const Opaque decoded_colour = decode_opaque(logo_test::encode_jpeg(colour, {.progressive = GetParam()}));
    ASSERT_EQ(decoded_colour.channels, 3);
    ASSERT_EQ(decoded_colour.samples.size(), colour.data.size());
    // Copies the three RGB bytes of pixel (x, y) from the row-major 16-pixel-wide output: for
    // example (13, 8) starts at (8 * 16 + 13) * 3 = 423.
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t at = (std::size_t{y} * 16 + x) * 3;
        return Bytes(decoded_colour.samples.begin() + static_cast<std::ptrdiff_t>(at),
                     decoded_colour.samples.begin() + static_cast<std::ptrdiff_t>(at + 3));
    };
    // Both samples lie several columns away from the edge at x = 8, and each must stay within 12
    // levels per channel of its half's colour.
    expect_near(pixel(2, 8), {200, 20, 20}, 12);
    expect_near(pixel(13, 8), {20, 20, 220}, 12);
}

INSTANTIATE_TEST_SUITE_P(Progressive, JpegColourTest, testing::Bool());

TEST(LogoDecodeTest, JpegGrey) {
    const Opaque decoded_grey = decode_opaque(logo_test::grey_jpeg_16x8());
    // The fixture is 16 x 8 grey, so there are 128 single-channel samples. The index 4 * 16 + 2 is
    // row 4, column 2, in the dark part, and column 13 is in the light part.
    ASSERT_EQ(decoded_grey.channels, 1);
    ASSERT_EQ(decoded_grey.samples.size(), 128u);
    EXPECT_NEAR(decoded_grey.samples[4 * 16 + 2], 30, 4);
    EXPECT_NEAR(decoded_grey.samples[4 * 16 + 13], 230, 4);
}

TEST(LogoDecodeTest, JpegCmykBecomesRgb) {
    // Adobe's inverted CMYK: each colour sample times K.
    const Opaque image = decode_opaque(logo_test::encode_jpeg(Pixels::filled(16, 8, {200, 100, 50, 128})));
    ASSERT_EQ(image.channels, 3);
    ASSERT_EQ(image.samples.size(), 16u * 8 * 3);
    expect_near(Bytes(image.samples.begin(), image.samples.begin() + 3), {100, 50, 25}, 4);
}

TEST(LogoDecodeTest, ProgressiveJpegOfTenAcScans) {
    // A flat grey of 128 coded with ten AC scans must decode to exactly 128 everywhere.
    const Opaque image = decode_opaque(logo_test::progressive_grey_jpeg(64, 32, 10));
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 32u);
    ASSERT_EQ(image.channels, 1);
    EXPECT_EQ(image.samples, Bytes(64 * 32, 128));
}

// 71 passes over 262144 blocks: under the bound on what the scans of a file
// may pass over, which lets 21 passes over the largest colour image through.
TEST(LogoDecodeTest, ProgressiveJpegOfSeventyAcScans) {
    // 4096 x 4096 is 16777216 pixels, a quarter of the 67108864-pixel cap that the failure cases
    // below test. 4096 / 8 = 512 blocks per side gives the 262144 blocks.
    const Opaque image = decode_opaque(logo_test::progressive_grey_jpeg(4096, 4096, 70));
    EXPECT_EQ(image.width, 4096u);
    EXPECT_EQ(image.height, 4096u);
    EXPECT_EQ(image.samples, Bytes(std::size_t{4096} * 4096, 128));
}

TEST(LogoDecodeTest, GifWithTransparentIndex) {
    // Wider than one run of codes between two clear codes of the encoder.
    constexpr std::uint32_t kWidth = 300;
    Bytes indices;
    for (std::uint32_t y = 0; y < 2; ++y) {
        // The index (x + y) % 3 shifts by one from row to row, so the two rows differ.
        for (std::uint32_t x = 0; x < kWidth; ++x) indices.push_back(static_cast<std::uint8_t>((x + y) % 3));
    }
    const Opaque image =
        decode_opaque(logo_test::encode_gif(kWidth, 2, indices, {0, 0, 0, 250, 10, 10, 1, 2, 3}, 2));
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, 2u);
    Bytes expected;
    for (const std::uint8_t index : indices) {
        const Bytes colour = index == 0   ? Bytes{0, 0, 0}
                             : index == 1 ? Bytes{250, 10, 10}
                                          : Bytes{255, 255, 255};
        expected.insert(expected.end(), colour.begin(), colour.end());
    }
    EXPECT_EQ(image.samples, expected);
}

TEST(LogoDecodeTest, GifFrameLiesWhereItsDescriptorPutsIt) {
    // A 2 x 1 frame at (1, 1) of a 4 x 3 screen; the rest stays transparent.
    const Bytes gif = logo_test::encode_gif_frame({4, 3, 1, 1, 2, 1}, {0, 1}, {10, 20, 30, 40, 50, 60});
    auto decoded = decode_logo_image(gif);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    ASSERT_EQ(decoded->channels, 4);
    // Expected RGBA in row-major order, all zeros (transparent) except the frame, which starts at
    // byte (1 * 4 + 1) * 4 = 20.
    Bytes expected(4 * 3 * 4, 0);
    const Bytes frame = {10, 20, 30, 255, 40, 50, 60, 255};
    std::copy(frame.begin(), frame.end(), expected.begin() + (1 * 4 + 1) * 4);
    const auto bytes = decoded->bytes();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
}

TEST(LogoDecodeTest, GifIndicesPastTheColourTableStayTransparent) {
    // The table holds two colours (six bytes), so indices 2 and 3 point past it and stay fully
    // transparent zeros, while 0 and 1 decode as opaque colours.
    const Bytes gif =
        logo_test::encode_gif_frame({4, 1, 0, 0, 4, 1, 2}, {0, 1, 2, 3}, {10, 20, 30, 40, 50, 60});
    auto decoded = decode_logo_image(gif);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const auto bytes = decoded->bytes();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()),
              (Bytes{10, 20, 30, 255, 40, 50, 60, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(LogoDecodeTest, GifFrameOutsideTheScreenFails) {
    // A frame at x = 3 that is 2 pixels wide would reach x = 5 on a screen only 4 pixels wide.
    const Bytes gif = logo_test::encode_gif_frame({4, 3, 3, 1, 2, 1}, {0, 1}, {10, 20, 30, 40, 50, 60});
    EXPECT_NE(decode_error(gif).find("GIF"), std::string::npos);
}

TEST(LogoDecodeTest, IcoTakesItsLargestEntry) {
    const Pixels small = Pixels::filled(4, 4, {0, 0, 255});
    const Pixels large = Pixels::filled(8, 8, {0, 255, 0});
    // The 8 x 8 PNG entry lies between a 4 x 4 bitmap and a 2 x 2 PNG, so the choice follows size,
    // not position in the directory.
    const Bytes ico =
        logo_test::encode_ico({{4, 4, 24, logo_test::ico_bitmap_entry(small, std::vector<bool>(16))},
                               {8, 8, 32, logo_test::encode_png(large)},
                               {2, 2, 32, logo_test::encode_png(Pixels::filled(2, 2, {9, 9, 9}))}});
    const Opaque image = decode_opaque(ico);
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.samples, large.data);
}

TEST(LogoDecodeTest, IcoBitmapAppliesItsMask) {
    // 3 x 2 (rows padded to four bytes): top-left and bottom-right transparent.
    Pixels pixels{3, 2, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
    // The mask is read row by row from the top, like the pixels, so its first and last flags mark
    // the top-left and bottom-right pixels, which come out white.
    const Bytes ico = logo_test::encode_ico(
        {{3, 2, 24, logo_test::ico_bitmap_entry(pixels, {true, false, false, false, false, true})}});
    const Opaque image = decode_opaque(ico);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.samples, (Bytes{255, 255, 255, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 255, 255, 255}));
}

TEST(LogoDecodeTest, IcoBitmapWithAlphaIgnoresItsMask) {
    // The first pixel has alpha 0 and becomes white; the second is opaque black.
    Pixels pixels{2, 1, 4, {0, 0, 0, 0, 0, 0, 0, 255}};
    // The mask says opaque everywhere; the alpha channel wins.
    const Bytes ico =
        logo_test::encode_ico({{2, 1, 32, logo_test::ico_bitmap_entry(pixels, {false, false})}});
    EXPECT_EQ(decode_opaque(ico).samples, (Bytes{255, 255, 255, 0, 0, 0}));
}

struct BmpCase {
    const char* name;
    logo_test::BmpLayout layout;
    Bytes on_white;  // RGB, rows from the top
};

class BmpLayoutTest : public testing::TestWithParam<BmpCase> {};

TEST_P(BmpLayoutTest, DecodesItsPixels) {
    const BmpCase& c = GetParam();
    const Opaque image = decode_opaque(logo_test::bmp_file(c.layout));
    // A negative height marks a top-down bitmap, so only its magnitude is the image height.
    EXPECT_EQ(image.width, static_cast<std::uint32_t>(c.layout.width));
    EXPECT_EQ(image.height, static_cast<std::uint32_t>(std::abs(c.layout.height)));
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(image.samples, c.on_white);
}

// Palette entries as stored: blue, green, red, unused.
const Bytes kPalette = {30, 20, 10, 0, 60, 50, 40, 0, 90, 80, 70, 0};

// Layout fields in order: header size, width, height, bits per pixel, compression, masks, palette,
// then the stored pixel bytes. Worked 565 case: the bytes 0x10, 0x84 form 0x8410, whose red 16
// widens to 132, green 32 of 6 bits to 32 << 2 | 32 >> 4 = 130, and blue to 132. In the BGRA cases
// an alpha of zero throughout is read as opaque, but once one pixel has alpha 255 a zero alpha is
// transparent.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpLayoutTest,
    testing::Values(
        BmpCase{
            "OneBit", {40, 3, 1, 1, 0, {}, kPalette, {0xa0, 0, 0, 0}}, {40, 50, 60, 10, 20, 30, 40, 50, 60}},
        BmpCase{"FourBits",
                {40, 3, 1, 4, 0, {}, kPalette, {0x10, 0x20, 0, 0}},
                {40, 50, 60, 10, 20, 30, 70, 80, 90}},
        // An index past the palette is black.
        BmpCase{"EightBitsPastThePalette",
                {40, 2, 1, 8, 0, {}, Bytes(kPalette.begin(), kPalette.begin() + 8), {1, 5, 0, 0}},
                {40, 50, 60, 0, 0, 0}},
        BmpCase{"CoreHeaderThreeBytePalette",
                {12, 2, 1, 8, 0, {}, {30, 20, 10, 60, 50, 40}, {0, 1, 0, 0}},
                {10, 20, 30, 40, 50, 60}},
        // 5 bits widen by repeating their top bits: 16 gives 132.
        BmpCase{"Rgb555", {40, 2, 1, 16, 0, {}, {}, {0x00, 0x7c, 0x10, 0x02}}, {255, 0, 0, 0, 132, 132}},
        BmpCase{"Rgb565BitFields",
                {40, 2, 1, 16, 3, {0xf800, 0x07e0, 0x001f}, {}, {0xe0, 0x07, 0x10, 0x84}},
                {0, 255, 0, 132, 130, 132}},
        BmpCase{"BgraOfZeroAlphaIsOpaque",
                {40, 2, 1, 32, 0, {}, {}, {10, 20, 30, 0, 40, 50, 60, 0}},
                {30, 20, 10, 60, 50, 40}},
        BmpCase{
            "BgraWithAlpha", {40, 2, 1, 32, 0, {}, {}, {0, 0, 0, 0, 0, 0, 0, 255}}, {255, 255, 255, 0, 0, 0}},
        BmpCase{
            "BottomUp", {40, 1, 2, 24, 0, {}, {}, {10, 20, 30, 0, 40, 50, 60, 0}}, {60, 50, 40, 30, 20, 10}},
        BmpCase{
            "TopDown", {40, 1, -2, 24, 0, {}, {}, {10, 20, 30, 0, 40, 50, 60, 0}}, {30, 20, 10, 60, 50, 40}},
        BmpCase{"V5HeaderBitFields",
                {124, 1, 1, 32, 3, {0xff, 0xff00, 0xff0000, 0xff000000}, {}, {10, 20, 30, 255}},
                {10, 20, 30}}),
    [](const testing::TestParamInfo<BmpCase>& named) { return std::string(named.param.name); });

struct PaddingCase {
    const char* name;
    logo_test::BmpLayout layout;
    std::size_t last_row_padding;  // bytes
};

class BmpPaddingTest : public testing::TestWithParam<PaddingCase> {};

// Some writers leave out the padding of the last row they store (the top row
// of a bottom-up bitmap): every pixel is there all the same. Without a byte of
// the pixels themselves the file is truncated.
TEST_P(BmpPaddingTest, LastRowNeedsOnlyItsPixels) {
    const PaddingCase& c = GetParam();
    const Bytes whole = logo_test::bmp_file(c.layout);
    const Opaque expected = decode_opaque(whole);
    ASSERT_EQ(expected.height, 2u);
    // Removing each count of trailing padding bytes, from one up to the whole of the last row's
    // padding, must leave the decoded image unchanged. One byte more cuts into the pixels
    // themselves and must fail.
    for (std::size_t missing = 1; missing <= c.last_row_padding; ++missing) {
        SCOPED_TRACE(std::to_string(missing) + " bytes of padding missing");
        const Opaque image = decode_opaque(truncated(whole, whole.size() - missing));
        EXPECT_EQ(image.width, expected.width);
        EXPECT_EQ(image.height, expected.height);
        EXPECT_EQ(image.samples, expected.samples);
    }
    const std::string error = decode_error(truncated(whole, whole.size() - c.last_row_padding - 1));
    EXPECT_NE(error.find("the bitmap is truncated"), std::string::npos) << error;
}

// Padding is what rounds a row up to four bytes. For example, nine 4-bit indices take 5 bytes,
// padded to 8, which is 3 bytes of padding; two 24-bit pixels take 6, padded to 8; one 16-bit
// pixel takes 2, padded to 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpPaddingTest,
    testing::Values(
        // Rows of 3 pixel bytes and 1 of padding; the top row is stored last.
        PaddingCase{"Bgr1Pixel", {40, 1, 2, 24, 0, {}, {}, {10, 20, 30, 0, 40, 50, 60, 0}}, 1},
        // Top-down: the bottom row is stored last.
        PaddingCase{"Bgr2PixelsTopDown",
                    {40, 2, -2, 24, 0, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}},
                    2},
        PaddingCase{"Rgb555", {40, 1, 2, 16, 0, {}, {}, {0x00, 0x7c, 0, 0, 0x1f, 0x00, 0, 0}}, 2},
        PaddingCase{"FivePaletteIndices",
                    {40, 5, 2, 8, 0, {}, kPalette, {0, 1, 2, 1, 0, 0, 0, 0, 2, 2, 1, 1, 0, 0, 0, 0}},
                    3},
        PaddingCase{"NineFourBitIndices",
                    {40,
                     9,
                     2,
                     4,
                     0,
                     {},
                     kPalette,
                     {0x01, 0x21, 0x02, 0x10, 0x20, 0, 0, 0, 0x22, 0x11, 0x00, 0x12, 0x10, 0, 0, 0}},
                    3},
        PaddingCase{"ThreeBits", {40, 3, 2, 1, 0, {}, kPalette, {0xa0, 0, 0, 0, 0x40, 0, 0, 0}}, 3}),
    [](const testing::TestParamInfo<PaddingCase>& named) { return std::string(named.param.name); });

// The size step would make a row of such an image, and the resampler has
// nothing to read from: refused at decoding, with the decoding error's frame.
TEST(LogoDecodeTest, ImageWithoutPixelsFailsAtDecoding) {
    const Bytes files[] = {logo_test::bmp_file({40, 4, 0, 24, 0, {}, {}, {}}),
                           logo_test::encode_gif(4, 0, {}, {0, 0, 0})};
    // A BMP and a GIF of height zero both check that the message carries the decoding prefix and
    // the decoder's own reason.
    for (const Bytes& file : files) {
        const auto block = logo_block_from_file(file, 384);
        ASSERT_FALSE(block.ok());
        EXPECT_TRUE(block.error().starts_with("Error decodificando imagen del logo: ")) << block.error();
        EXPECT_NE(block.error().find("has no pixels"), std::string::npos) << block.error();
    }
}

class LogoDecodeFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(LogoDecodeFailureTest, FailsWithTheDecodersReason) {
    const FailureCase& c = GetParam();
    const std::string error = decode_error(c.file);
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
}

// The pixel cap is 67108864 = 8192 * 8192, and each case crosses it by a different shape: 8193 *
// 8192 = 67117056, 16384 * 4097 = 67125248, and 65535 * 1025 = 67173375, whereas 65535 * 1024 =
// 67107840 would fit. The many-scans case is 8192 / 8 = 1024 blocks per side, which gives the
// 1048576 blocks.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogoDecodeFailureTest,
    testing::Values(
        FailureCase{"Html", text("<!DOCTYPE html><html><body>Not Found</body></html>"),
                    "unrecognised image format"},
        FailureCase{"Empty", {}, "unrecognised image format"},
        FailureCase{"TruncatedPng", truncated(logo_test::encode_png(Pixels::filled(40, 40, {0, 0, 0})), 60),
                    "PNG"},
        FailureCase{"DamagedJpeg", corrupted(logo_test::encode_jpeg(Pixels::filled(32, 32, {1, 2, 3})), 4),
                    "JPEG"},
        FailureCase{"TruncatedGif",
                    truncated(logo_test::encode_gif(4, 4, Bytes(16, 1), {0, 0, 0, 9, 9, 9}), 12), "GIF"},
        FailureCase{"TruncatedBmp", truncated(logo_test::encode_bmp(Pixels::filled(8, 8, {0, 0, 0})), 20),
                    "BMP"},
        FailureCase{"DamagedWebp",
                    corrupted(logo_test::encode_webp_lossless(Pixels::filled(8, 8, {0, 0, 0})), 21), "WebP"},
        FailureCase{
            "IcoEntryOutside",
            truncated(logo_test::encode_ico({{2, 2, 32, logo_test::encode_png(Pixels::filled(2, 2, {0}))}}),
                      30),
            "ICO"},
        // Refused from the header alone, before any pixel is decoded.
        FailureCase{"PngTooLarge", logo_test::png_header_only(16000, 16000), "more than 536870912 bytes"},
        // No pixels.
        FailureCase{"BmpOfHeightZero", logo_test::bmp_file({40, 4, 0, 24, 0, {}, {}, {}}), "has no pixels"},
        FailureCase{"BmpOfWidthZero", logo_test::bmp_file({40, 0, 4, 24, 0, {}, {}, {}}), "has no pixels"},
        FailureCase{"GifOfHeightZero", logo_test::encode_gif(4, 0, {}, {0, 0, 0}), "has no pixels"},
        // Hostile headers.
        FailureCase{"ProgressiveJpegClaiming9400x9400", logo_test::progressive_jpeg_header(9400, 9400, 3),
                    "more than 536870912 bytes"},
        FailureCase{"PngClaiming16000000x8", logo_test::png_header_only(16000000, 8, 0),
                    "more than 67108864 pixels"},
        FailureCase{"JpegClaiming9400x9400",
                    logo_test::with_frame_size(logo_test::grey_jpeg_16x8(), 9400, 9400),
                    "more than 67108864 pixels"},
        // One pixel past the cap, whatever the shape.
        FailureCase{"PngClaiming8193x8192", logo_test::png_header_only(8193, 8192, 0),
                    "more than 67108864 pixels"},
        FailureCase{"JpegClaiming16384x4097",
                    logo_test::with_frame_size(logo_test::grey_jpeg_16x8(), 16384, 4097),
                    "more than 67108864 pixels"},
        FailureCase{"GifClaiming65535x1025",
                    logo_test::encode_gif_frame({65535, 1025, 0, 0, 1, 1}, {0}, {0, 0, 0}),
                    "more than 67108864 pixels"},
        FailureCase{"WebpClaiming16000x16000", logo_test::webp_header_only(16000, 16000),
                    "more than 536870912 bytes"},
        // The red mask's two bits lie nine apart.
        FailureCase{"BmpMaskWithAGap",
                    logo_test::bmp_file({40, 2, 1, 16, 3, {0x0101, 0x00e0, 0x001e}, {}, {0, 0, 0, 0}}),
                    "colour masks are not usable"},
        // Within the limits, but the pixels are not in the file: nothing is made up for them.
        FailureCase{"TinyBmpClaiming4096x8", logo_test::bmp_file({40, 4096, 8, 24, 0, {}, {}, {}}),
                    "the bitmap is truncated"},
        // Every scan passes over the 1048576 blocks again: 64 passes would do.
        FailureCase{"ProgressiveJpegOfManyScans", logo_test::progressive_grey_jpeg(8192, 8192, 70),
                    "too many blocks"}),
    [](const testing::TestParamInfo<FailureCase>& named) { return failure_case_name(named.param); });

}  // namespace
}  // namespace printing::logo
