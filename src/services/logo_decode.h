#pragma once
// Decoding a logo from memory, the format told by the file's leading bytes:
// PNG, JPEG, GIF (first frame), BMP, WebP (first frame) and ICO (its best entry).

#include <cstdint>
#include <span>

#include "core/result.h"
#include "src/services/logo_image.h"

namespace printing::logo {

// An image whose decoding would allocate more than this is refused unread.
inline constexpr std::uint64_t kMaxDecodeAllocation = std::uint64_t{512} << 20;

// The error is the decoder's own reason, without any frame around it.
core::Result<Image> decode_logo_image(std::span<const std::uint8_t> data);

}  // namespace printing::logo
