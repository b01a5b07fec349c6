// JPEG through the system's decoder: grey stays grey, CMYK becomes RGB as on
// the other system (each colour times K), anything else comes out as RGB.
// The limits are checked on what the markers say before the decoder opens
// the file. Every image comes out at its full size: the reduction through
// the DCT that the decoder of the other system offers is not used here (the
// imaging component of wine, on which these decoders are tested, has none).

#include <vector>

#include "printing/logo/decode_formats.h"
#include "printing/logo/decode_frame_windows.h"
#include "printing/logo/jpeg_markers_windows.h"

namespace printing::logo {
namespace {

constexpr const char* kFormat = "JPEG";

// The decoder's frame (a sample a component) and, when it keeps them, the
// 16-bit coefficients of the whole image; our image and, for CMYK, a row.
core::Result<void> check_limits(const JpegLayout& layout) {
    if (layout.width == 0 || layout.height == 0) return decode_failure(kFormat, "the image has no pixels");
    const auto components = static_cast<std::uint64_t>(layout.components);
    const std::uint64_t stored_bits =
        8 * components + (layout.whole_image_coefficients ? 16 * components : 0);
    AllocationEstimate estimate = decoder_estimate(layout.width, layout.height, stored_bits);
    estimate.add(std::uint64_t{layout.width} * layout.height, components == 1 ? 1 : 3);
    if (components == 4) estimate.add(layout.width, 4);
    ZP_TRY_VOID(check_decode_limits(kFormat, layout.width, layout.height, estimate));
    if (layout.scan_blocks > kMaxScanBlocks) {
        return decode_failure(kFormat,
                              "its scans pass over too many blocks (the file repeats its image data)");
    }
    return core::success();
}

// The decoder hands CMYK out as ink amounts (it undoes the inversion of
// Adobe's files): the RGB of an ink is its absence, times the absence of K.
std::uint8_t times_k(unsigned ink, unsigned k) {
    const unsigned product = (255 - ink) * (255 - k) + 128;
    return static_cast<std::uint8_t>((product + (product >> 8)) >> 8);
}

core::Result<Image> decode_cmyk(const platform::ImageFrame& frame) {
    Image image = ZP_TRY(Image::allocate(frame.width(), frame.height(), 3));
    std::vector<std::uint8_t> cmyk(std::size_t{frame.width()} * 4);
    for (std::uint32_t y = 0; y < frame.height(); ++y) {
        const auto copied = frame.copy_rows(platform::CopiedPixels::Cmyk, y, 1, cmyk, cmyk.size());
        if (!copied.ok()) return decode_failure(kFormat, copied.error());
        std::uint8_t* rgb = image.pixels.get() + std::size_t{y} * image.row_bytes();
        for (std::size_t at = 0; at < cmyk.size(); at += 4, rgb += 3) {
            rgb[0] = times_k(cmyk[at], cmyk[at + 3]);
            rgb[1] = times_k(cmyk[at + 1], cmyk[at + 3]);
            rgb[2] = times_k(cmyk[at + 2], cmyk[at + 3]);
        }
    }
    return image;
}

core::Result<Image> decode_frame(const platform::ImageFrame& frame) {
    switch (frame.stored()) {
        case platform::StoredPixels::Grey:
            return decode_whole_frame(kFormat, frame, platform::CopiedPixels::Grey);
        case platform::StoredPixels::Cmyk:
            return decode_cmyk(frame);
        case platform::StoredPixels::Indexed:
        case platform::StoredPixels::Other:
            break;
    }
    return decode_whole_frame(kFormat, frame, platform::CopiedPixels::Rgb);
}

}  // namespace

core::Result<DecodedImage> decode_jpeg(std::span<const std::uint8_t> data, std::uint64_t /*least_width*/) {
    const JpegLayout layout = ZP_TRY(read_jpeg_layout(data));
    ZP_TRY_VOID(check_limits(layout));
    const platform::ImageFrame frame = ZP_TRY(open_frame(kFormat, platform::ImageContainer::Jpeg, data));
    return DecodedImage::full_size(ZP_TRY(decode_frame(frame)));
}

}  // namespace printing::logo
