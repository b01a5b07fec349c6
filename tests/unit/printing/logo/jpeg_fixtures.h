#pragma once
// JPEG files for the logo tests, written segment by segment: a small encoder
// of our own, and files that no encoder writes.

#include <cstdint>

#include "tests/unit/printing/logo/image_fixtures.h"

namespace logo_test {

struct JpegSettings {
    int quality = 95;
    bool progressive = false;
};

// No chroma subsampling. 1 channel: grey; 3: RGB; 4: CMYK, stored as given
// (Adobe's inverted convention, with its marker).
Bytes encode_jpeg(const Pixels& pixels, JpegSettings settings = {});

// A one-component (greyscale) baseline JPEG of 16 x 8: grey 30 on the left
// half, 230 on the right.
Bytes grey_jpeg_16x8();

// The file with the size in its frame header replaced.
Bytes with_frame_size(Bytes jpeg, std::uint16_t width, std::uint16_t height);

// grey_jpeg_16x8 behind a Huffman table whose sixteen code counts add up to
// `codes`, followed by that many symbols (the standard allows 256).
Bytes jpeg_with_huffman_codes(int codes);

// A progressive file of 1 or 3 components (no subsampling) that ends right
// after the header of its first scan: a header claiming any size.
Bytes progressive_jpeg_header(std::uint16_t width, std::uint16_t height, int components);

// A complete progressive grey file of all-zero coefficients (flat grey 128):
// its DC scan, then `ac_scans` scans of the whole AC band, each one long run
// of empty blocks.
Bytes progressive_grey_jpeg(std::uint16_t width, std::uint16_t height, int ac_scans);

}  // namespace logo_test
