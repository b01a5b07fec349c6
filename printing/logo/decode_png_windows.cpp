// PNG through the system's decoder. The size and the channels come from the
// file's header chunk and a transparency chunk before the image data: the
// channels are those the file stores, grey or RGB, with alpha when the file
// has transparency.

#include <cstring>
#include <utility>

#include "printing/logo/decode_formats.h"
#include "printing/logo/decode_frame_windows.h"

namespace printing::logo {
namespace {

constexpr const char* kFormat = "PNG";
constexpr std::size_t kFirstChunkAt = 8;
constexpr std::size_t kChunkFrame = 12;  // length, type, CRC
constexpr std::size_t kWidthAt = kFirstChunkAt + 8;
constexpr std::size_t kHeightAt = kWidthAt + 4;
constexpr std::size_t kBitDepthAt = kHeightAt + 4;
constexpr std::size_t kColourTypeAt = kBitDepthAt + 1;
constexpr std::uint8_t kColourMask = 2;
constexpr std::uint8_t kAlphaMask = 4;

bool chunk_is(std::span<const std::uint8_t> data, std::size_t at, const char type[5]) {
    return std::memcmp(data.data() + at + 4, type, 4) == 0;
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stored_bits = 0;  // a pixel, as the file stores it
    bool colour = false;
    bool alpha = false;
};

core::Result<Header> read_header(std::span<const std::uint8_t> data) {
    if (data.size() <= kColourTypeAt || !chunk_is(data, kFirstChunkAt, "IHDR")) {
        return decode_failure(kFormat, "the header chunk is missing");
    }
    const std::uint8_t colour_type = data[kColourTypeAt];
    Header header{be32_at(data, kWidthAt), be32_at(data, kHeightAt), 0, (colour_type & kColourMask) != 0,
                  (colour_type & kAlphaMask) != 0};
    // Samples a pixel: a palette index, or grey or RGB, and alpha.
    const std::uint32_t samples = colour_type == 3 ? 1 : (header.colour ? 3 : 1) + (header.alpha ? 1 : 0);
    header.stored_bits = samples * data[kBitDepthAt];
    for (std::size_t at = kFirstChunkAt; data.size() - at >= kChunkFrame;) {
        if (chunk_is(data, at, "IDAT") || chunk_is(data, at, "IEND")) break;
        if (chunk_is(data, at, "tRNS")) header.alpha = true;
        const std::uint64_t length = be32_at(data, at);
        if (length > data.size() - at - kChunkFrame) break;  // the decoder reports the truncation
        at += kChunkFrame + static_cast<std::size_t>(length);
    }
    return header;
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
    const Header header = ZP_TRY(read_header(data));
    if (header.width == 0 || header.height == 0) return decode_failure(kFormat, "the image has no pixels");
    // Grey + alpha comes out as RGBA first.
    const platform::CopiedPixels layout = header.alpha    ? platform::CopiedPixels::Rgba
                                          : header.colour ? platform::CopiedPixels::Rgb
                                                          : platform::CopiedPixels::Grey;
    AllocationEstimate estimate = decoder_estimate(header.width, header.height, header.stored_bits);
    estimate.add(std::uint64_t{header.width} * header.height,
                 static_cast<std::uint64_t>(channels_of(layout)));
    ZP_TRY_VOID(check_decode_limits(kFormat, header.width, header.height, estimate));

    const platform::ImageFrame frame = ZP_TRY(open_frame(kFormat, platform::ImageContainer::Png, data));
    Image image = ZP_TRY(decode_whole_frame(kFormat, frame, layout));
    return header.alpha && !header.colour ? grey_alpha_from_rgba(std::move(image)) : std::move(image);
}

}  // namespace printing::logo
