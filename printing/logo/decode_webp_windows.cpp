// WebP through the system's decoder, where one is installed (it is an
// optional part of the system): its first frame, with alpha when the file
// says it has some or is an animation. The limits are checked on the size in
// the file's first chunk before the decoder sees the file.

#include <cstring>

#include "printing/logo/decode_dib.h"
#include "printing/logo/decode_formats.h"
#include "printing/logo/decode_frame_windows.h"

namespace printing::logo {
namespace {

constexpr const char* kFormat = "WebP";
constexpr std::size_t kFirstChunkAt = 12;
constexpr std::size_t kChunkDataAt = kFirstChunkAt + 8;
// What the chunks hold, from the start of their data:
// VP8X: flags, 3 reserved bytes, then the canvas size less one, 24 bits each.
constexpr std::uint8_t kAlphaFlag = 0x10;
constexpr std::uint8_t kAnimationFlag = 0x02;
constexpr std::size_t kExtendedSizeAt = 4;
// VP8L: a signature byte, then 14 + 14 bits of size less one and the alpha bit.
constexpr std::size_t kLosslessBitsAt = 1;
constexpr std::uint32_t kLosslessAlphaBit = std::uint32_t{1} << 28;
// VP8 (lossy): a 3-byte frame tag, a 3-byte start code, then 14-bit sizes.
constexpr std::size_t kLossySizeAt = 6;
constexpr std::size_t kHeaderBytes = 10;  // the longest of the three

struct Header {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool alpha = false;
};

bool first_chunk_is(std::span<const std::uint8_t> data, const char type[5]) {
    return std::memcmp(data.data() + kFirstChunkAt, type, 4) == 0;
}

std::uint32_t u24_at(std::span<const std::uint8_t> data, std::size_t at) {
    return u16_at(data, at) | std::uint32_t{data[at + 2]} << 16;
}

core::Result<Header> read_header(std::span<const std::uint8_t> data) {
    if (data.size() < kChunkDataAt + kHeaderBytes) return decode_failure(kFormat, "the header is truncated");
    const std::span<const std::uint8_t> chunk = data.subspan(kChunkDataAt);
    if (first_chunk_is(data, "VP8X")) {
        return Header{u24_at(chunk, kExtendedSizeAt) + std::uint64_t{1},
                      u24_at(chunk, kExtendedSizeAt + 3) + std::uint64_t{1},
                      (chunk[0] & (kAlphaFlag | kAnimationFlag)) != 0};
    }
    if (first_chunk_is(data, "VP8L")) {
        const std::uint32_t bits = u32_at(chunk, kLosslessBitsAt);
        return Header{(bits & 0x3fff) + std::uint64_t{1}, (bits >> 14 & 0x3fff) + std::uint64_t{1},
                      (bits & kLosslessAlphaBit) != 0};
    }
    if (first_chunk_is(data, "VP8 ")) {
        return Header{u16_at(chunk, kLossySizeAt) & 0x3fffu, u16_at(chunk, kLossySizeAt + 2) & 0x3fffu,
                      false};
    }
    return decode_failure(kFormat, "the first chunk is none of VP8, VP8L and VP8X");
}

}  // namespace

core::Result<Image> decode_webp(std::span<const std::uint8_t> data) {
    const Header header = ZP_TRY(read_header(data));
    if (header.width == 0 || header.height == 0) return decode_failure(kFormat, "the image has no pixels");
    const platform::CopiedPixels layout =
        header.alpha ? platform::CopiedPixels::Rgba : platform::CopiedPixels::Rgb;
    // The decoder's frame, 32 bits a pixel, and our image.
    AllocationEstimate estimate = decoder_estimate(header.width, header.height, 32);
    estimate.add(header.width * header.height, static_cast<std::uint64_t>(channels_of(layout)));
    ZP_TRY_VOID(check_decode_limits(kFormat, header.width, header.height, estimate));

    const platform::ImageFrame frame = ZP_TRY(open_frame(kFormat, platform::ImageContainer::Webp, data));
    return decode_whole_frame(kFormat, frame, layout);
}

}  // namespace printing::logo
