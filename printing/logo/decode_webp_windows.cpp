// WebP through the system's decoder, where one is installed (it is an
// optional part of the system): its first frame, with alpha when the file
// says it has some or is an animation.

#include <cstring>

#include "printing/logo/decode_formats.h"
#include "printing/logo/decode_frame_windows.h"

namespace printing::logo {
namespace {

constexpr const char* kFormat = "WebP";
constexpr std::size_t kFirstChunkAt = 12;
constexpr std::size_t kChunkDataAt = kFirstChunkAt + 8;
// The extended header's flags.
constexpr std::uint8_t kAlphaFlag = 0x10;
constexpr std::uint8_t kAnimationFlag = 0x02;
// A lossless bitstream: its signature byte, then 14 + 14 bits of size and the alpha bit.
constexpr std::size_t kLosslessAlphaByte = kChunkDataAt + 4;
constexpr std::uint8_t kLosslessAlphaBit = 0x10;

bool first_chunk_is(std::span<const std::uint8_t> data, const char type[5]) {
    return std::memcmp(data.data() + kFirstChunkAt, type, 4) == 0;
}

bool has_alpha(std::span<const std::uint8_t> data) {
    if (data.size() <= kLosslessAlphaByte) return false;  // the decoder reports the truncation
    if (first_chunk_is(data, "VP8X")) return (data[kChunkDataAt] & (kAlphaFlag | kAnimationFlag)) != 0;
    if (first_chunk_is(data, "VP8L")) return (data[kLosslessAlphaByte] & kLosslessAlphaBit) != 0;
    return false;
}

}  // namespace

core::Result<Image> decode_webp(std::span<const std::uint8_t> data) {
    const platform::ImageFrame frame = ZP_TRY(open_frame(kFormat, platform::ImageContainer::Webp, data));
    return decode_whole_frame(kFormat, frame, has_alpha(data) ? platform::CopiedPixels::Rgba : platform::CopiedPixels::Rgb);
}

}  // namespace printing::logo
