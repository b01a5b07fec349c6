// PNG through the system's decoder. The channels are those the file stores,
// as its header chunk and a transparency chunk before the image data tell
// them: grey or RGB, with alpha when the file has transparency.

#include <cstring>

#include "printing/logo/decode_formats.h"
#include "printing/logo/decode_frame_windows.h"

namespace printing::logo {
namespace {

constexpr const char* kFormat = "PNG";
constexpr std::size_t kFirstChunkAt = 8;
constexpr std::size_t kChunkFrame = 12;  // length, type, CRC
constexpr std::size_t kColourTypeAt = kFirstChunkAt + 8 + 9;
constexpr std::uint8_t kColourMask = 2;
constexpr std::uint8_t kAlphaMask = 4;

bool chunk_is(std::span<const std::uint8_t> data, std::size_t at, const char type[5]) {
    return std::memcmp(data.data() + at + 4, type, 4) == 0;
}

struct Channels {
    bool colour = false;
    bool alpha = false;
};

core::Result<Channels> stored_channels(std::span<const std::uint8_t> data) {
    if (data.size() <= kColourTypeAt || !chunk_is(data, kFirstChunkAt, "IHDR")) {
        return decode_failure(kFormat, "the header chunk is missing");
    }
    const std::uint8_t colour_type = data[kColourTypeAt];
    Channels channels{(colour_type & kColourMask) != 0, (colour_type & kAlphaMask) != 0};
    for (std::size_t at = kFirstChunkAt; data.size() - at >= kChunkFrame;) {
        if (chunk_is(data, at, "IDAT") || chunk_is(data, at, "IEND")) break;
        if (chunk_is(data, at, "tRNS")) channels.alpha = true;
        const std::uint64_t length = be32_at(data, at);
        if (length > data.size() - at - kChunkFrame) break;  // the decoder reports the truncation
        at += kChunkFrame + static_cast<std::size_t>(length);
    }
    return channels;
}

// Grey + alpha comes out of the decoder as RGBA with equal colours: each
// pixel's first sample and its alpha, in place.
Image grey_alpha_from_rgba(Image image) {
    const std::size_t pixel_count = std::size_t{image.width} * image.height;
    std::uint8_t* data = image.pixels.get();
    for (std::size_t i = 0; i < pixel_count; ++i) {
        data[i * 2] = data[i * 4];
        data[i * 2 + 1] = data[i * 4 + 3];
    }
    image.channels = 2;
    return image;
}

}  // namespace

core::Result<Image> decode_png(std::span<const std::uint8_t> data) {
    const Channels channels = ZP_TRY(stored_channels(data));
    const platform::ImageFrame frame = ZP_TRY(open_frame(kFormat, platform::ImageContainer::Png, data));
    if (!channels.colour && channels.alpha) {
        return grey_alpha_from_rgba(ZP_TRY(decode_whole_frame(kFormat, frame, platform::CopiedPixels::Rgba)));
    }
    const platform::CopiedPixels layout = !channels.colour ? platform::CopiedPixels::Grey
                                          : channels.alpha ? platform::CopiedPixels::Rgba
                                                           : platform::CopiedPixels::Rgb;
    return decode_whole_frame(kFormat, frame, layout);
}

}  // namespace printing::logo
