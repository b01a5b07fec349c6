// What the Linux JPEG decoder refuses in libjpeg's own words, where libjpeg
// would repair the file. The Windows build does not run these: its system
// decoder has words of its own and makes up the rows that are missing.

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/printing/logo/decode_checks.h"
#include "tests/unit/printing/logo/jpeg_fixtures.h"

namespace printing::logo {
namespace {

using namespace logo_test;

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

// Cut inside its data, but with the end-of-image marker: the end of a scan's
// data before its last block. Arithmetic-coded data gives no sign of having
// run out (libjpeg reads on as zeros): its end is taken for a cut, with the
// marker's two bytes or more missing.
INSTANTIATE_TEST_SUITE_P(
    Ends, LibjpegFailureTest,
    testing::Values(FailureCase{"HalfWayWithTheMarker",
                                [] {
                                    const Bytes whole = encode_jpeg(busy_picture(37, 21, 3));
                                    Bytes cut = truncated(whole, whole.size() / 2);
                                    cut.insert(cut.end(), {0xff, 0xd9});
                                    return cut;
                                }(),
                                "premature end of data segment"},
                    FailureCase{"ArithmeticWithoutTheMarker", without_end_marker(arithmetic_grey_jpeg_16x8()),
                                "Premature end of JPEG file"},
                    FailureCase{"ArithmeticInItsData", truncated(arithmetic_grey_jpeg_16x8(), 106),
                                "Premature end of JPEG file"}),
    [](const testing::TestParamInfo<FailureCase>& named) { return failure_case_name(named.param); });

}  // namespace
}  // namespace printing::logo
