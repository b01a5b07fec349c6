/*
 * Helpers for the logo decoding tests. decode_opaque runs a file through decode_logo_image and
 * flatten_on_white and copies out the size and samples. decode_error returns the failure text.
 * six_pixels and six_pixels_on_white give a small input and the samples it should flatten to. The
 * other functions cut or overwrite files to make broken inputs, and compare samples within a
 * tolerance.
 */
#include "tests/unit/printing/logo/decode_checks.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "printing/logo/decode.h"

namespace logo_test {

Opaque decode_opaque(const Bytes& file) {
    auto decoded = printing::logo::decode_logo_image(file);
    EXPECT_TRUE(decoded.ok()) << decoded.error();
    // The default Opaque has zero sizes and no samples, so callers never read a value the failed
    // result does not hold; the EXPECT above has already failed the test.
    if (!decoded.ok()) return {};
    const printing::logo::Image image = printing::logo::flatten_on_white(std::move(decoded).value());
    const auto bytes = image.bytes();
    return {image.width, image.height, image.channels, Bytes(bytes.begin(), bytes.end())};
}

std::string decode_error(const Bytes& file) {
    const auto decoded = printing::logo::decode_logo_image(file);
    EXPECT_FALSE(decoded.ok());
    return decoded.ok() ? std::string() : decoded.error();
}

Pixels six_pixels(int channels) {
    static const std::vector<std::vector<std::uint8_t>> kColours = {{0, 0, 0, 255},     {255, 255, 255, 255},
                                                                    {10, 200, 30, 255}, {90, 40, 250, 0},
                                                                    {128, 64, 32, 128}, {1, 2, 3, 254}};
    Pixels pixels{3, 2, channels, {}};
    for (const auto& colour : kColours) {
        // Grey channels take the first sample, colour channels the first three, and alpha (2 or 4
        // channels) the fourth; with 2 channels the fourth colour gives 90 then 0.
        if (channels == 1 || channels == 2) pixels.data.push_back(colour[0]);
        if (channels == 3 || channels == 4) {
            pixels.data.insert(pixels.data.end(), colour.begin(), colour.begin() + 3);
        }
        if (channels == 2 || channels == 4) pixels.data.push_back(colour[3]);
    }
    return pixels;
}

Bytes six_pixels_on_white(int channels) {
    const Pixels pixels = six_pixels(channels);
    if (channels == 1 || channels == 3) return pixels.data;
    Bytes out;
    const int colours = channels - 1;
    for (std::size_t i = 0; i < pixels.data.size(); i += static_cast<std::size_t>(channels)) {
        const unsigned alpha = pixels.data[i + static_cast<std::size_t>(colours)];
        for (int c = 0; c < colours; ++c) {
            const unsigned value = pixels.data[i + static_cast<std::size_t>(c)];
            // Each colour is blended over white and rounded by adding 127 before dividing by 255:
            // for (128, 64, 32, 128) red is (16384 + 32385 + 127) / 255 = 191, and a fully
            // transparent sample gives 255.
            out.push_back(static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255));
        }
    }
    return out;
}

void expect_near(const Bytes& actual, const Bytes& expected, int tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "sample " << i;
    }
}

std::string failure_case_name(const FailureCase& c) {
    return c.name;
}

Bytes truncated(Bytes file, std::size_t keep) {
    // A keep beyond the file's size would pad with zero bytes instead of cutting.
    file.resize(keep);
    return file;
}

Bytes corrupted(Bytes file, std::size_t from) {
    // The byte is i * 37 cut to 8 bits, a pattern that depends only on the position, so each run
    // gives the same file.
    for (std::size_t i = from; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 37);
    return file;
}

Bytes text(std::string_view value) {
    return Bytes(value.begin(), value.end());
}

}  // namespace logo_test
