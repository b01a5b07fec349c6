#pragma once
// From image file bytes to the ESC/POS raster block of the logo: size rule,
// resampling, grey, threshold, packing and the block around it.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "printing/logo/decode.h"
#include "printing/logo/image.h"

namespace printing::logo {

inline constexpr std::string_view kDecodeErrorPrefix = "Error decodificando imagen del logo: ";

struct LogoSize {
    std::uint32_t width = 0;          // after the reduction to the largest width
    std::uint32_t height = 0;         // from the unrounded width, at least 1
    std::uint64_t dots = 0;           // width rounded up to a multiple of 8
    std::uint64_t bytes_per_row = 0;  // dots / 8
};

// An image wider than max_width is reduced to it, its height scaled by the
// single-precision ratio max_width / width and rounded half away from zero;
// a narrower one keeps its size. The width in dots is then rounded up to a
// whole byte, which stretches the image by up to 7 dots.
LogoSize logo_size(std::uint32_t image_width, std::uint32_t image_height, std::uint32_t max_width);

// The width in dots of a logo `width` dots wide: rounded up to whole bytes.
std::uint64_t dots_for_width(std::uint32_t width);

// The block of an opaque grey or RGB image whose width is a multiple of 8:
// centre, GS v 0 with bytes per row and rows, the packed dots (bit 7 the
// leftmost; a pixel prints when its BT.709 grey is below 128), LF, left.
// The caller makes sure that both sizes fit 16 bits.
std::vector<std::uint8_t> build_logo_block(const Image& dots);

// Sizes an opaque decoded image for max_width and builds its block. An image
// without pixels, or one whose block would not fit the size fields, is
// refused. Errors carry the prefix kDecodeErrorPrefix.
core::Result<std::vector<std::uint8_t>> logo_block_from_image(const Image& image, std::uint32_t max_width);

// The same for an image that may have been reduced while decoded: sized as
// its file's size says, so that its block has the size of the full image's.
core::Result<std::vector<std::uint8_t>> logo_block_from_image(const DecodedImage& decoded,
                                                              std::uint32_t max_width);

// Decodes `file` for a logo of at most max_width dots, on white: a large JPEG
// comes out reduced to no less than twice the logo's width in dots. The error
// is the decoder's, without the prefix.
core::Result<DecodedImage> decode_logo_file(std::span<const std::uint8_t> file, std::uint32_t max_width);

// decode_logo_file, then logo_block_from_image.
core::Result<std::vector<std::uint8_t>> logo_block_from_file(std::span<const std::uint8_t> file,
                                                             std::uint32_t max_width);

}  // namespace printing::logo
