// The system's image codecs behind platform/image_codec.h, beyond the pixels
// that the logo's decoding tests check: how a frame is described, which rows
// may be copied, COM on a thread that chose its apartment already, errors.

#include "platform/image_codec.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/unit/printing/logo/image_fixtures.h"
#include "tests/unit/printing/logo/jpeg_fixtures.h"

namespace {

using logo_test::Bytes;
using logo_test::Pixels;
using platform::CopiedPixels;
using platform::ImageContainer;
using platform::StoredPixels;

// One decoded file, with what its first frame should report about how the decoder stores its
// pixels.
struct StoredCase {
    const char* name;
    ImageContainer container;
    Bytes file;
    StoredPixels stored;
    // Bits per stored pixel, as the cases below give them: 8 for grey or indexed, 16 for 16-bit
    // grey, 24 for three-channel colour and 32 for CMYK.
    std::uint32_t bits;
};

class StoredPixelsTest : public testing::TestWithParam<StoredCase> {};

// The JPEG and GIF decoders pick their paths by these, the limits count the bits.
TEST_P(StoredPixelsTest, DescribesTheFrameAsTheDecoderHoldsIt) {
    const StoredCase& c = GetParam();
    auto frame = platform::open_first_frame(c.container, c.file);
    ASSERT_TRUE(frame.ok()) << frame.error();
    EXPECT_EQ(frame->stored(), c.stored);
    EXPECT_EQ(frame->stored_bits_per_pixel(), c.bits);
}

// A four-value fill is encoded as a CMYK JPEG. A three-value fill gives ordinary colour, which is
// reported as Other rather than as a kind of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredPixelsTest,
    testing::Values(
        StoredCase{"GreyJpeg", ImageContainer::Jpeg, logo_test::grey_jpeg_16x8(), StoredPixels::Grey, 8},
        StoredCase{"CmykJpeg", ImageContainer::Jpeg,
                   logo_test::encode_jpeg(Pixels::filled(8, 8, {1, 2, 3, 4})), StoredPixels::Cmyk, 32},
        StoredCase{"ColourJpeg", ImageContainer::Jpeg,
                   logo_test::encode_jpeg(Pixels::filled(8, 8, {1, 2, 3})), StoredPixels::Other, 24},
        StoredCase{"Gif", ImageContainer::Gif, logo_test::encode_gif(2, 1, {0, 1}, {1, 2, 3, 4, 5, 6}),
                   StoredPixels::Indexed, 8},
        StoredCase{"Grey16Png", ImageContainer::Png, logo_test::encode_png_grey16(2, 1, {1, 2}),
                   StoredPixels::Grey, 16}),
    [](const testing::TestParamInfo<StoredCase>& named) { return std::string(named.param.name); });

// A row request that copy_rows must refuse, against the 4 x 3 RGB frame of the test below.
struct RowsCase {
    const char* name;
    std::uint32_t first_row;
    std::uint32_t rows;
    std::size_t buffer;
    std::size_t stride;
};

class CopyRowsTest : public testing::TestWithParam<RowsCase> {};

// A 4 x 3 RGB frame: 12 bytes a row.
TEST_P(CopyRowsTest, RefusesRowsOutsideTheFrameOrTheBuffer) {
    const RowsCase& c = GetParam();
    const Bytes png = logo_test::encode_png(Pixels::filled(4, 3, {1, 2, 3}));
    auto frame = platform::open_first_frame(ImageContainer::Png, png);
    ASSERT_TRUE(frame.ok()) << frame.error();
    // Filled with 0xee so that any byte written before the refusal would show.
    Bytes out(c.buffer, 0xee);
    const auto copied = frame->copy_rows(CopiedPixels::Rgb, c.first_row, c.rows, out, c.stride);
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error(), "the rows asked for do not fit the image or the buffer");
    // A refused copy must leave the buffer exactly as it was.
    EXPECT_EQ(out, Bytes(c.buffer, 0xee));
}

// Traced against three rows of 12 bytes. Rows 2 and 3 run past the last row, which is row 2, and
// row 4 starts past the frame. Three rows need 36 bytes but only 35 are given, and a stride of 11
// is shorter than a 12-byte row.
INSTANTIATE_TEST_SUITE_P(Cases, CopyRowsTest,
                         testing::Values(RowsCase{"PastTheLastRow", 2, 2, 24, 12},
                                         RowsCase{"StartingPastTheFrame", 4, 1, 12, 12},
                                         RowsCase{"BufferOneByteShort", 0, 3, 35, 12},
                                         RowsCase{"StrideShorterThanARow", 0, 1, 12, 11}),
                         [](const testing::TestParamInfo<RowsCase>& named) {
                             return std::string(named.param.name);
                         });

TEST(CopyRowsTest, CopiesOneRowWithItsStride) {
    Pixels pixels = Pixels::filled(2, 3, {0, 0, 0});
    // The pixel at column 1 of the last row, so copying row 2 must give black, then 7, 8, 9.
    pixels.set(1, 2, {7, 8, 9});
    const Bytes png = logo_test::encode_png(pixels);
    auto frame = platform::open_first_frame(ImageContainer::Png, png);
    ASSERT_TRUE(frame.ok()) << frame.error();
    Bytes out(6, 0xee);
    // A stride of 6 is exactly one row of two RGB pixels, so the buffer is filled end to end.
    ASSERT_TRUE(frame->copy_rows(CopiedPixels::Rgb, 2, 1, out, 6).ok());
    EXPECT_EQ(out, (Bytes{0, 0, 0, 7, 8, 9}));
}

TEST(ImageCodecTest, GifFramePositionIsInItsMetadata) {
    const Bytes gif = logo_test::encode_gif_frame({6, 5, 3, 2, 1, 1}, {0}, {1, 2, 3});
    auto frame = platform::open_first_frame(ImageContainer::Gif, gif);
    ASSERT_TRUE(frame.ok()) << frame.error();
    // These are paths in the GIF frame's metadata; the values 3 and 2 expected here come from the
    // descriptor the encoder was given.
    auto left = frame->metadata_number("/imgdesc/Left");
    auto top = frame->metadata_number("/imgdesc/Top");
    ASSERT_TRUE(left.ok()) << left.error();
    ASSERT_TRUE(top.ok()) << top.error();
    EXPECT_EQ(*left, 3u);
    EXPECT_EQ(*top, 2u);
    // A path that does not exist is an error, not zero.
    EXPECT_FALSE(frame->metadata_number("/imgdesc/NoSuchItem").ok());
}

TEST(ImageCodecTest, DamagedFileFailsWithTheStepAndTheSystemCode) {
    Bytes png = logo_test::encode_png(Pixels::filled(4, 4, {1, 2, 3}));
    png.resize(20);  // the header chunk cut short
    const auto frame = platform::open_first_frame(ImageContainer::Png, png);
    ASSERT_FALSE(frame.ok());
    // The message names the failing step first.
    EXPECT_TRUE(frame.error().starts_with("the file could not be read: ")) << frame.error();
    // A failing HRESULT has its top bit set, so its hex text begins with 0x8.
    EXPECT_NE(frame.error().find(" (os error 0x8"), std::string::npos) << frame.error();
}

// A thread in a single-threaded apartment keeps it; the codec works there too.
TEST(ImageCodecTest, DecodesOnAThreadThatChoseItsApartment) {
    const Bytes png = logo_test::encode_png(Pixels::filled(1, 1, {5, 6, 7}));
    Bytes out(3, 0);
    std::string error;
    std::thread thread([&] {
        // The thread enters a single-threaded apartment before any codec call, so the codec meets
        // a thread whose COM mode is already chosen.
        const HRESULT entered = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            auto frame = platform::open_first_frame(ImageContainer::Png, png);
            if (!frame.ok()) {
                error = frame.error();
            } else if (auto copied = frame->copy_rows(CopiedPixels::Rgb, 0, 1, out, 3); !copied.ok()) {
                error = copied.error();
            }
        }
        // Leaves the apartment only if this thread's own entry succeeded, keeping the calls
        // paired.
        if (SUCCEEDED(entered)) ::CoUninitialize();
    });
    thread.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(out, (Bytes{5, 6, 7}));
}

}  // namespace
