#pragma once
// The first frame of an image file through the system's decoder, shared by
// the Windows format decoders of this folder.

#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"
#include "platform/image_codec.h"
#include "printing/logo/decode_limit.h"
#include "printing/logo/image.h"

namespace printing::logo {

// "<format> data could not be decoded: <reason>".
core::Error decode_failure(const char* format, std::string_view reason);

// Opens the file's first frame, reading no pixel yet; a frame without pixels
// is refused.
core::Result<platform::ImageFrame> open_frame(const char* format, platform::ImageContainer container,
                                              std::span<const std::uint8_t> data);

// What the system's decoder holds for a frame of that size: its tables and
// the whole frame as it stores it, `stored_bits` a pixel. The decoders check
// the limits on it, with the sizes from the file's header, before the system's
// decoder sees the file: some of them allocate for the whole frame as soon as
// they open it.
AllocationEstimate decoder_estimate(std::uint64_t width, std::uint64_t height, std::uint64_t stored_bits);

// Samples a pixel of the layout.
int channels_of(platform::CopiedPixels layout);

// The whole frame in a new image, copied out in `layout`, after the limits
// are checked again on the frame as the decoder describes it.
core::Result<Image> decode_whole_frame(const char* format, const platform::ImageFrame& frame,
                                       platform::CopiedPixels layout);

// Big-endian fields of a header; the caller has checked
// that they lie in `data`.
inline std::uint32_t be16_at(std::span<const std::uint8_t> data, std::size_t at) {
    return std::uint32_t{data[at]} << 8 | data[at + 1];
}

inline std::uint32_t be32_at(std::span<const std::uint8_t> data, std::size_t at) {
    return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
           std::uint32_t{data[at + 2]} << 8 | data[at + 3];
}

}  // namespace printing::logo
