#pragma once
// The format decoders behind decode_logo_image, each given a whole file.

#include <cstdint>
#include <span>

#include "core/result.h"
#include "src/services/logo_image.h"

namespace printing::logo {

enum class StbFormat { kPng, kJpeg, kGif, kBmp };

// PNG, JPEG, GIF and BMP; channels as stored (1 to 4).
core::Result<Image> decode_with_stb(std::span<const std::uint8_t> data, StbFormat format);

// Channels forced to RGBA: for icon bitmaps whose mask is applied afterwards.
core::Result<Image> decode_bmp_rgba(std::span<const std::uint8_t> data);

core::Result<Image> decode_webp(std::span<const std::uint8_t> data);

core::Result<Image> decode_ico(std::span<const std::uint8_t> data);

// Refuses, before decoding, an image of width x height whose buffers would
// take more than kMaxDecodeAllocation bytes at bytes_per_pixel.
core::Result<void> check_decode_allocation(const char* format, std::uint64_t width, std::uint64_t height,
                                           std::uint64_t bytes_per_pixel);

}  // namespace printing::logo
