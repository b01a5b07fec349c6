#pragma once
// Decoding a logo from memory, the format told by the file's leading bytes:
// PNG, JPEG, GIF (first frame), BMP, WebP (first frame) and ICO (its best entry).

#include <cstdint>
#include <span>

#include "core/result.h"
#include "printing/logo/image.h"

namespace printing::logo {

// An image whose decoding would allocate more than this is refused unread.
inline constexpr std::uint64_t kMaxDecodeAllocation = std::uint64_t{512} << 20;

// So is an image of more pixels than this (4096 x 4096): the decoders' work
// grows with the pixels, and a small file can claim very many of them (a
// flat image compresses a thousandfold). At this size every decoder finishes
// well within a second; a logo for a printer of a few hundred dots never
// comes near it.
inline constexpr std::uint64_t kMaxDecodePixels = std::uint64_t{1} << 24;

// The error is the decoder's own reason, without any frame around it.
core::Result<Image> decode_logo_image(std::span<const std::uint8_t> data);

}  // namespace printing::logo
