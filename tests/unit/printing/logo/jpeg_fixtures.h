#pragma once
// JPEG files for the logo tests, written segment by segment: a small encoder
// of our own, and files that no encoder writes.

#include <array>
#include <cstdint>
#include <functional>

#include "tests/unit/printing/logo/image_fixtures.h"

namespace logo_test {

struct JpegSettings {
    int quality = 95;
    bool progressive = false;
    // Sequential: one scan per component rather than one of them all.
    bool scan_per_component = false;
    // Sequential: a restart marker after every this many MCUs (0: none).
    int restart_interval = 0;
};

// No chroma subsampling. 1 channel: grey; 3: RGB; 4: CMYK, stored as given
// (Adobe's inverted convention, with its marker).
Bytes encode_jpeg(const Pixels& pixels, JpegSettings settings = {});

using Colour = std::array<std::uint8_t, 3>;

// A sequential JPEG of any size, quick to write: every 8 x 8 block is of one
// colour, the colour_at its top-left pixel, and is coded as its DC
// coefficient alone (quantised by 1, so that it decodes exactly). 1 channel:
// grey (the colour's first sample); 3: RGB as YCbCr with 4:2:0 chroma, as
// cameras write it, a chroma block taking the colour of its first luma block.
// luma_ac, when not 0, is the first horizontal AC coefficient of every luma
// block: half a cosine across it, of amplitude luma_ac / 4 / sqrt(2).
Bytes encode_blocky_jpeg(std::uint32_t width, std::uint32_t height, int channels,
                         const std::function<Colour(std::uint32_t x, std::uint32_t y)>& colour_at,
                         int luma_ac = 0);

// A picture with edges and gradients in every channel, so that every block
// has coefficients of its own.
Pixels busy_picture(std::uint32_t width, std::uint32_t height, int channels);

// The file without its last two bytes, its end-of-image marker.
Bytes without_end_marker(Bytes jpeg);

// An arithmetic-coded grey JPEG of 16 x 8 (no encoder of ours writes one):
// grey 30 on the left half, 230 on the right.
Bytes arithmetic_grey_jpeg_16x8();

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
