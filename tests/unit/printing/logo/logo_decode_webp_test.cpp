// WebP: the Linux decoder has libwebp; on Windows the codec is an optional
// part of the system. Without one, WebP is a decoding failure that says so;
// with one, the pixels must come out as on Linux.

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/printing/logo/decode_checks.h"
#include "tests/unit/printing/logo/image_fixtures.h"
#ifdef _WIN32
#include "platform/image_codec.h"
#endif

namespace printing::logo {
namespace {

using namespace logo_test;

bool webp_decoder_present() {
#ifdef _WIN32
    return platform::image_decoder_installed(platform::ImageContainer::Webp);
#else
    return true;  // libwebp is linked in
#endif
}

void expect_decodes_to(const Bytes& file, std::uint32_t width, std::uint32_t height, const Bytes& on_white) {
    if (!webp_decoder_present()) {
        const std::string error = decode_error(file);
        EXPECT_TRUE(error.starts_with("WebP data could not be decoded: ")) << error;
        EXPECT_NE(error.find("no decoder for this format is installed"), std::string::npos) << error;
        return;
    }
    const Opaque image = decode_opaque(file);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.samples, on_white);
}

class WebpDecodeTest : public testing::TestWithParam<int> {};

TEST_P(WebpDecodeTest, LosslessKeepsEverySample) {
    const int channels = GetParam();
    expect_decodes_to(encode_webp_lossless(six_pixels(channels)), 3, 2, six_pixels_on_white(channels));
}

INSTANTIATE_TEST_SUITE_P(Channels, WebpDecodeTest, testing::Values(3, 4));

TEST(WebpDecodeTest, AnimationGivesItsFirstFrame) {
    expect_decodes_to(encode_webp_animation(
                          {Pixels::filled(4, 3, {200, 0, 0, 255}), Pixels::filled(4, 3, {0, 0, 200, 255})}),
                      4, 3, Pixels::filled(4, 3, {200, 0, 0}).data);
}

}  // namespace
}  // namespace printing::logo
