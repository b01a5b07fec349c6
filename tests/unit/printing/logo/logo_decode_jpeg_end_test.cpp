// JPEG files without their end-of-image marker, which several encoders, and
// uploads cut short by two bytes, leave out: decoded when every block is
// there, refused when the file is cut anywhere before its last block (both
// systems' decoders would make up every block that is missing).

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/printing/logo/decode_checks.h"
#include "tests/unit/printing/logo/jpeg_fixtures.h"

namespace printing::logo {
namespace {

using namespace logo_test;

// The offset of the last marker with a code from `first` to `last` (FF and
// the code): in entropy-coded data an FF is followed by 00 or a restart marker.
std::size_t last_marker(const Bytes& jpeg, std::uint8_t first, std::uint8_t last) {
    for (std::size_t at = jpeg.size() - 1; at > 0; --at) {
        if (jpeg[at - 1] == 0xff && jpeg[at] >= first && jpeg[at] <= last) return at - 1;
    }
    ADD_FAILURE() << "no marker FF " << static_cast<int>(first) << " to FF " << static_cast<int>(last);
    return 0;
}

std::size_t last_scan(const Bytes& jpeg) {
    return last_marker(jpeg, 0xda, 0xda);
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

// Every block is there all the same.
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

// A file cut anywhere before its last block stays refused.
class JpegCutShortTest : public testing::TestWithParam<FailureCase> {};

TEST_P(JpegCutShortTest, IsRefused) {
    const FailureCase& c = GetParam();
    const std::string error = decode_error(c.file);
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
}

// In the words of libjpeg on Linux, in ours on Windows.
#ifdef _WIN32
constexpr const char* kCutInAScan = "the file is cut short";
constexpr const char* kCutBeforeAScan = "the file is cut short";
#else
constexpr const char* kCutInAScan = "premature end of data segment";
constexpr const char* kCutBeforeAScan = "Premature end of JPEG file";
#endif

INSTANTIATE_TEST_SUITE_P(
    Cases, JpegCutShortTest,
    testing::Values(
        // The last data byte holds bits of the last block.
        FailureCase{"InItsLastByte", truncated(sequential(), sequential().size() - 3), kCutInAScan},
        FailureCase{"HalfWay", truncated(sequential(), sequential().size() / 2), kCutInAScan},
        // Four of the five intervals are there.
        FailureCase{"BeforeTheLastRestartMarker",
                    truncated(with_restarts(), last_marker(with_restarts(), 0xd0, 0xd7)), kCutInAScan},
        FailureCase{"ProgressiveInItsLastScan", truncated(progressive(), progressive().size() - 3),
                    kCutInAScan},
        // Every row decodes from the scans there, but the last refines them.
        FailureCase{"ProgressiveBeforeItsLastScan", truncated(progressive(), last_scan(progressive())),
                    kCutBeforeAScan},
        // The last component is missing altogether.
        FailureCase{"BeforeTheLastComponentsScan",
                    truncated(scan_per_component(), last_scan(scan_per_component())), kCutBeforeAScan}),
    [](const testing::TestParamInfo<FailureCase>& named) { return failure_case_name(named.param); });

}  // namespace
}  // namespace printing::logo
