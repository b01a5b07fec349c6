#pragma once
// The format decoders behind decode_logo_image, each given a whole file.
// Each refuses, from the header, an image whose decoding would pass the
// allocation limit, and an image without pixels.

#include <cstdint>
#include <span>

#include "core/result.h"
#include "printing/logo/decode.h"
#include "printing/logo/image.h"

namespace printing::logo {

// Channels as stored: grey or RGB, with alpha when the file has transparency.
core::Result<Image> decode_png(std::span<const std::uint8_t> data);

// Grey or RGB (CMYK is turned into RGB). An image of more than
// kMaxFullSizePixels pixels may come out reduced, to no less than least_width
// pixels in width, where the system's decoder can reduce it.
core::Result<DecodedImage> decode_jpeg(std::span<const std::uint8_t> data, std::uint64_t least_width);

// The first frame on the logical screen, RGBA: what the frame leaves
// uncovered and its transparent colour have alpha 0.
core::Result<Image> decode_gif(std::span<const std::uint8_t> data);

// RGB, or RGBA when the bitmap carries alpha.
core::Result<Image> decode_bmp(std::span<const std::uint8_t> data);

// RGB or RGBA; an animation gives its first frame.
core::Result<Image> decode_webp(std::span<const std::uint8_t> data);

core::Result<Image> decode_ico(std::span<const std::uint8_t> data);

}  // namespace printing::logo
