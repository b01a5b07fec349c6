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
