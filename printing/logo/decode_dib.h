#pragma once
// Device-independent bitmaps: the body of a BMP file and the bitmap images of
// an ICO file. An info header, colour masks, a palette, then rows of 1, 4, 8,
// 16, 24 or 32 bits per pixel, uncompressed, bottom-up unless the height is
// negative. Every read is checked against the data.

#include <array>
#include <cstdint>
#include <span>

#include "core/result.h"
#include "printing/logo/image.h"

namespace printing::logo {

// Little-endian fields; the caller has checked that they lie in `data`.
inline std::uint32_t u16_at(std::span<const std::uint8_t> data, std::size_t at) {
    return std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8;
}

inline std::uint32_t u32_at(std::span<const std::uint8_t> data, std::size_t at) {
    return u16_at(data, at) | u16_at(data, at + 2) << 16;
}

enum class DibKind {
    // In a BMP file: the pixels lie where the file header says, the palette
    // fills the room before them.
    File,
    // In an ICO file: the height counts the transparency mask too, the
    // palette has the header's count of colours, the pixels follow it.
    Icon,
};

struct Dib {
    const char* format = "BMP";  // names the file in errors
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool top_down = false;
    std::uint32_t bit_count = 0;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha; for 16 and 32 bits
    std::span<const std::uint8_t> palette;
    std::size_t palette_entry_size = 4;
    std::size_t stride = 0;  // bytes per row, padded to four
    // The rows as stored; the last one may lack its padding.
    std::span<const std::uint8_t> pixels;
    // What follows the pixel rows (an icon's transparency mask).
    std::span<const std::uint8_t> rest;

    bool has_alpha() const { return masks[3] != 0 && bit_count != 24; }
};

// dib: from the info header to the end of the data. pixels_at: for a file,
// the pixels' offset from the start of `dib`.
core::Result<Dib> parse_dib(std::span<const std::uint8_t> dib, DibKind kind, std::size_t pixels_at = 0);

// The pixels, rows from the top, in `channels` (3 or 4) channels. An alpha
// channel that is 0 everywhere is taken for none (opaque).
core::Result<Image> decode_dib(const Dib& dib, int channels);

}  // namespace printing::logo
