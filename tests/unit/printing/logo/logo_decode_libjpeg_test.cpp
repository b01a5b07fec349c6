// What the Linux JPEG decoder refuses in libjpeg's own words, where libjpeg
// would repair the file, and the files without an end-of-image marker that it
// decodes. The Windows build does not run these: its system decoder has words
// of its own, makes up the rows that are missing, and (wine's) refuses every
// file without the marker.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "tests/unit/printing/logo/decode_checks.h"
#include "tests/unit/printing/logo/jpeg_fixtures.h"

namespace printing::logo {
namespace {

using namespace logo_test;

// A picture with edges and gradients in every channel, so that every block
// has coefficients of its own.
Pixels busy_picture(std::uint32_t width, std::uint32_t height, int channels) {
    Pixels pixels =
        Pixels::filled(width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(channels)));
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::vector<std::uint8_t> colour;
            for (int c = 0; c < channels; ++c) {
                const bool edge = (x + 2 * y + 5 * static_cast<std::uint32_t>(c)) % 13 < 6;
                colour.push_back(static_cast<std::uint8_t>(edge ? 30 + 9 * x : 220 - 4 * y));
            }
            pixels.set(x, y, colour);
        }
    }
    return pixels;
}

Bytes without_end_marker(Bytes jpeg) {
    EXPECT_TRUE(jpeg.size() >= 2 && jpeg[jpeg.size() - 2] == 0xff && jpeg.back() == 0xd9);
    jpeg.resize(jpeg.size() - 2);
    return jpeg;
}

// The offset of the last marker of the given kind (FF and the code): in
// entropy-coded data an FF is always followed by 00 or a restart marker.
std::size_t last_marker(const Bytes& jpeg, std::uint8_t code) {
    for (std::size_t at = jpeg.size() - 1; at > 0; --at) {
        if (jpeg[at - 1] == 0xff && jpeg[at] == code) return at - 1;
    }
    ADD_FAILURE() << "no marker FF " << static_cast<int>(code);
    return 0;
}

const Bytes& sequential() {
    static const Bytes jpeg = encode_jpeg(busy_picture(37, 21, 3));
    return jpeg;
}
const Bytes& progressive() {
    static const Bytes jpeg = encode_jpeg(busy_picture(37, 21, 3), {.progressive = true});
    return jpeg;
}
const Bytes& scan_per_component() {
    static const Bytes jpeg = encode_jpeg(busy_picture(37, 21, 3), {.scan_per_component = true});
    return jpeg;
}
const Bytes& with_restarts() {
    static const Bytes jpeg = encode_jpeg(busy_picture(37, 21, 3), {.restart_interval = 3});
    return jpeg;
}

struct EndCase {
    const char* name;
    Bytes jpeg;
};

class JpegWithoutEndMarkerTest : public testing::TestWithParam<EndCase> {};

// Several encoders, and uploads cut short by the marker's two bytes, leave it
// out: every block is there all the same.
TEST_P(JpegWithoutEndMarkerTest, DecodesAsTheWholeFile) {
    const EndCase& c = GetParam();
    const Opaque whole = decode_opaque(c.jpeg);
    const Opaque without = decode_opaque(without_end_marker(c.jpeg));
    EXPECT_EQ(without.width, whole.width);
    EXPECT_EQ(without.height, whole.height);
    EXPECT_EQ(without.channels, whole.channels);
    EXPECT_EQ(without.samples, whole.samples);
    EXPECT_FALSE(whole.samples.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JpegWithoutEndMarkerTest,
    testing::Values(EndCase{"Grey", encode_jpeg(busy_picture(40, 24, 1))}, EndCase{"Colour", sequential()},
                    EndCase{"Cmyk", encode_jpeg(busy_picture(19, 9, 4))},
                    EndCase{"Progressive", progressive()}, EndCase{"ScanPerComponent", scan_per_component()},
                    EndCase{"RestartMarkers", with_restarts()},
                    EndCase{"RestartAfterEveryBlock",
                            encode_jpeg(busy_picture(24, 16, 1), {.restart_interval = 1})},
                    EndCase{"OtherEncodersTables", grey_jpeg_16x8()}),
    [](const testing::TestParamInfo<EndCase>& named) { return std::string(named.param.name); });

// A file cut anywhere before its last block stays refused, the marker or not:
// libjpeg would make up every block that is missing.
class JpegCutShortTest : public testing::TestWithParam<FailureCase> {};

TEST_P(JpegCutShortTest, IsRefused) {
    const FailureCase& c = GetParam();
    const std::string error = decode_error(c.file);
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
}

constexpr const char* kCutInAScan = "premature end of data segment";
constexpr const char* kCutBeforeAScan = "Premature end of JPEG file";

INSTANTIATE_TEST_SUITE_P(
    Cases, JpegCutShortTest,
    testing::Values(
        // The last data byte holds bits of the last block.
        FailureCase{"InItsLastByte", truncated(sequential(), sequential().size() - 3), kCutInAScan},
        FailureCase{"HalfWay", truncated(sequential(), sequential().size() / 2), kCutInAScan},
        FailureCase{"HalfWayWithTheMarker",
                    [] {
                        Bytes cut = truncated(sequential(), sequential().size() / 2);
                        cut.insert(cut.end(), {0xff, 0xd9});
                        return cut;
                    }(),
                    kCutInAScan},
        FailureCase{"BeforeARestartMarker", truncated(with_restarts(), last_marker(with_restarts(), 0xd0)),
                    kCutInAScan},
        FailureCase{"ProgressiveInItsLastScan", truncated(progressive(), progressive().size() - 3),
                    kCutInAScan},
        // Every row decodes from the scans there, but the last refines them.
        FailureCase{"ProgressiveBeforeItsLastScan",
                    truncated(progressive(), last_marker(progressive(), 0xda)), kCutBeforeAScan},
        // The last component is missing altogether.
        FailureCase{"BeforeTheLastComponentsScan",
                    truncated(scan_per_component(), last_marker(scan_per_component(), 0xda)),
                    kCutBeforeAScan},
        // Arithmetic-coded data gives no sign of having run out: its end is
        // taken for a cut, with the marker's two bytes or more missing.
        FailureCase{"ArithmeticWithoutTheMarker", without_end_marker(arithmetic_grey_jpeg_16x8()),
                    kCutBeforeAScan},
        FailureCase{"ArithmeticInItsData", truncated(arithmetic_grey_jpeg_16x8(), 106), kCutBeforeAScan}),
    [](const testing::TestParamInfo<FailureCase>& named) { return failure_case_name(named.param); });

// The arithmetic-coded file itself decodes.
TEST(LibjpegDecodeTest, ArithmeticCodedJpeg) {
    const Opaque image = decode_opaque(arithmetic_grey_jpeg_16x8());
    ASSERT_EQ(image.samples.size(), 128u);
    EXPECT_NEAR(image.samples[4 * 16 + 2], 30, 4);
    EXPECT_NEAR(image.samples[4 * 16 + 13], 230, 4);
}

class LibjpegFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(LibjpegFailureTest, FailsWithLibjpegsReason) {
    const FailureCase& c = GetParam();
    const std::string error = decode_error(c.file);
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LibjpegFailureTest,
    testing::Values(FailureCase{"JpegHuffmanCodesPast256", jpeg_with_huffman_codes(300), "Huffman table"},
                    // Within the limits, but the pixels are not in the file: nothing is made up for them.
                    FailureCase{"TinyJpegClaiming4000x4000", with_frame_size(grey_jpeg_16x8(), 4000, 4000),
                                "premature end of data segment"},
                    FailureCase{"TinyProgressiveJpegClaiming4000x4000",
                                progressive_jpeg_header(4000, 4000, 3), "premature end of data segment"}),
    [](const testing::TestParamInfo<FailureCase>& named) { return failure_case_name(named.param); });

}  // namespace
}  // namespace printing::logo
