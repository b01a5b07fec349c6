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

// So is an image of more pixels than this (8192 x 8192, a camera photograph
// of up to 67 megapixels): the decoders' work grows with the pixels, and a
// small file can claim very many of them (a flat image compresses a
// thousandfold).
inline constexpr std::uint64_t kMaxDecodePixels = std::uint64_t{1} << 26;

// An image of at most this many pixels (4096 x 4096) is always decoded at its
// full size. A larger JPEG may be decoded reduced (libjpeg's DCT scaling),
// which costs a fraction of its full decoding and of its resampling.
inline constexpr std::uint64_t kMaxFullSizePixels = std::uint64_t{1} << 24;

// A decoded image and the size that its file gives it, which is larger than
// the image's own when the decoder reduced it.
struct DecodedImage {
    Image image;
    std::uint32_t file_width = 0;
    std::uint32_t file_height = 0;

    static DecodedImage full_size(Image image);
};

// At full size. The error is the decoder's own reason, without any frame
// around it.
core::Result<Image> decode_logo_image(std::span<const std::uint8_t> data);

// As decode_logo_image, but an image of more than kMaxFullSizePixels pixels
// may come out reduced, to no less than least_width pixels in width; 0 lets
// the decoder reduce as far as it can.
core::Result<DecodedImage> decode_logo_image_reduced(std::span<const std::uint8_t> data,
                                                     std::uint64_t least_width);

}  // namespace printing::logo
