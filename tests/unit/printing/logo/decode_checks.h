#pragma once
// Checks shared by the logo decoding tests: a file decoded and put on white,
// a failure's text, and a small image of six different pixels.

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/unit/printing/logo/image_fixtures.h"

namespace logo_test {

// The decoded image put on white, as the raster sees it; empty (and a test
// failure) when the file does not decode.
struct Opaque {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    Bytes samples;
};
Opaque decode_opaque(const Bytes& file);

// The decoder's error; a test failure when the file decodes.
std::string decode_error(const Bytes& file);

// A 3 x 2 image with six different pixels of the given channel count (one
// transparent, one half covered when there is alpha).
Pixels six_pixels(int channels);
// What six_pixels(channels) looks like on white paper.
Bytes six_pixels_on_white(int channels);

void expect_near(const Bytes& actual, const Bytes& expected, int tolerance);

// A file that must not decode, and a word its error must hold.
struct FailureCase {
    const char* name;
    Bytes file;
    const char* mentions;
};
std::string failure_case_name(const FailureCase& c);

Bytes truncated(Bytes file, std::size_t keep);
// The bytes from `from` on replaced by a pattern.
Bytes corrupted(Bytes file, std::size_t from);
Bytes text(std::string_view value);

}  // namespace logo_test
