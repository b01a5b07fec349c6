#pragma once
// Small image files made in memory for the logo tests, one encoder per format.

#include <cstdint>
#include <string>
#include <vector>

namespace logo_test {

using Bytes = std::vector<std::uint8_t>;

// Interleaved 8-bit pixels, rows from the top.
struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;  // 1 to 4
    Bytes data;

    static Pixels filled(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> colour);
    std::uint8_t* at(std::uint32_t x, std::uint32_t y);
    void set(std::uint32_t x, std::uint32_t y, std::vector<std::uint8_t> colour);
};

// PNG of colour type grey, grey + alpha, RGB or RGBA (by the channel count),
// 8 bits per sample, stored (uncompressed) deflate.
Bytes encode_png(const Pixels& pixels);
// PNG with a palette and its transparency chunk (alpha per palette entry).
Bytes encode_png_palette(std::uint32_t width, std::uint32_t height, const Bytes& indices,
                         const std::vector<std::uint8_t>& rgb_palette, const Bytes& palette_alpha);
// 16-bit PNG of grey, grey + alpha, RGB or RGBA (by the channel count); each
// sample is given as 16 bits.
Bytes encode_png16(std::uint32_t width, std::uint32_t height, int channels,
                   const std::vector<std::uint16_t>& samples);
Bytes encode_png_grey16(std::uint32_t width, std::uint32_t height, const std::vector<std::uint16_t>& samples);
// Just the signature and a header chunk claiming the given size (8 bits a
// sample, RGBA unless told), then an image data chunk of one byte.
Bytes png_header_only(std::uint32_t width, std::uint32_t height, int colour_type = 6);

// The fields of a BMP file that the tests vary; the file header, planes and
// the unused fields are filled in.
struct BmpLayout {
    std::uint32_t header_size = 40;  // 12, 40, 56, 108 or 124
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: rows from the top
    std::uint16_t bit_count = 24;
    std::uint32_t compression = 0;     // 0 plain, 3 bit fields
    std::vector<std::uint32_t> masks;  // after a 40-byte header, or inside a larger one
    Bytes palette;                     // as stored: BGR0 entries (BGR for the 12-byte header)
    Bytes rows;                        // as stored, padded to four bytes
};
Bytes bmp_file(const BmpLayout& layout);
// 24 bits; 4 channels give 32 bits with alpha in bit fields (108-byte header).
Bytes encode_bmp(const Pixels& pixels);
// Lossless WebP (3 or 4 channels): no transform, each channel's values in
// plain 8-bit codes.
Bytes encode_webp_lossless(const Pixels& pixels);
// A lossless WebP of just the header of its bitstream, claiming the size.
Bytes webp_header_only(std::uint32_t width, std::uint32_t height);
// An animated WebP of lossless RGBA frames on one canvas, all at (0, 0).
Bytes encode_webp_animation(const std::vector<Pixels>& frames);
// A GIF of one frame placed on its logical screen.
struct GifFrame {
    std::uint32_t screen_width;
    std::uint32_t screen_height;
    std::uint32_t left;
    std::uint32_t top;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t colours = 256;  // in the global table: a power of two from 2
};
Bytes encode_gif_frame(const GifFrame& frame, const Bytes& indices,
                       const std::vector<std::uint8_t>& rgb_palette, int transparent_index = -1);
// A GIF with a palette of up to 256 RGB colours, optionally one transparent index.
Bytes encode_gif(std::uint32_t width, std::uint32_t height, const Bytes& indices,
                 const std::vector<std::uint8_t>& rgb_palette, int transparent_index = -1);

// One entry of an ICO file: its directory fields and its data.
struct IcoEntry {
    std::uint32_t width;  // as it will stand in the directory
    std::uint32_t height;
    std::uint16_t bit_count;
    Bytes data;
};
Bytes encode_ico(const std::vector<IcoEntry>& entries);
// The data of a bitmap entry: header with the doubled height, BGR(A)
// bottom-up rows, then the AND mask (true = transparent).
Bytes ico_bitmap_entry(const Pixels& pixels, const std::vector<bool>& transparent);

}  // namespace logo_test
