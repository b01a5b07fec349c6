// JPEG through the system's decoder: grey stays grey, CMYK becomes RGB as on
// the other system (each colour times K), anything else comes out as RGB.
// The limits are checked on what the markers say before the decoder opens
// the file. Every image comes out at its full size: the reduction through
// the DCT that the decoder of the other system offers is not used here (the
// imaging component of wine, on which these decoders are tested, has none).
// A file without its end-of-image marker is decoded when it is all there
// (decode_without_end_marker).

#include <algorithm>
#include <cstring>
#include <vector>

#include "printing/logo/decode_formats.h"
#include "printing/logo/decode_frame_windows.h"
#include "printing/logo/jpeg_markers_windows.h"

namespace printing::logo {
namespace {

constexpr const char* kFormat = "JPEG";
constexpr const char* kCutShort = "the data ends before the image does (the file is cut short)";
// Made-up data put after a file without its end-of-image marker, before the
// marker: bytes below FF, so that it holds no marker of its own.
constexpr std::size_t kMadeUpBytes = 64;
constexpr std::uint8_t kEndOfImage[] = {0xff, 0xd9};

// The decoder's frame (a sample a component) and, when it keeps them, the
// 16-bit coefficients of the whole image; our image and, for CMYK, a row;
// for a file without its end-of-image marker, our copy of the file and the
// rows that its second decoding is checked by.
core::Result<void> check_limits(const JpegLayout& layout, std::uint64_t file_bytes) {
    if (layout.width == 0 || layout.height == 0) return decode_failure(kFormat, "the image has no pixels");
    const auto components = static_cast<std::uint64_t>(layout.components);
    const std::uint64_t stored_bits =
        8 * components + (layout.whole_image_coefficients ? 16 * components : 0);
    AllocationEstimate estimate = decoder_estimate(layout.width, layout.height, stored_bits);
    estimate.add(std::uint64_t{layout.width} * layout.height, components == 1 ? 1 : 3);
    if (components == 4) estimate.add(layout.width, 4);
    if (!layout.end_marker) {
        // The copy, then a CMYK and an RGB row.
        estimate.add(1, file_bytes + kMadeUpBytes + sizeof kEndOfImage).add(layout.width, 4 + 3);
    }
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

void cmyk_to_rgb(const std::vector<std::uint8_t>& cmyk, std::uint8_t* rgb) {
    for (std::size_t at = 0; at < cmyk.size(); at += 4, rgb += 3) {
        rgb[0] = times_k(cmyk[at], cmyk[at + 3]);
        rgb[1] = times_k(cmyk[at + 1], cmyk[at + 3]);
        rgb[2] = times_k(cmyk[at + 2], cmyk[at + 3]);
    }
}

core::Result<Image> decode_cmyk(const platform::ImageFrame& frame) {
    Image image = ZP_TRY(Image::allocate(frame.width(), frame.height(), 3));
    std::vector<std::uint8_t> cmyk(std::size_t{frame.width()} * 4);
    for (std::uint32_t y = 0; y < frame.height(); ++y) {
        const auto copied = frame.copy_rows(platform::CopiedPixels::Cmyk, y, 1, cmyk, cmyk.size());
        if (!copied.ok()) return decode_failure(kFormat, copied.error());
        cmyk_to_rgb(cmyk, image.pixels.get() + std::size_t{y} * image.row_bytes());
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

// Whether the frame's rows are those of `image`, as decode_frame makes them.
core::Result<bool> same_rows(const platform::ImageFrame& frame, const Image& image) {
    if (frame.width() != image.width || frame.height() != image.height) return false;
    const bool cmyk = frame.stored() == platform::StoredPixels::Cmyk;
    const platform::CopiedPixels layout = cmyk ? platform::CopiedPixels::Cmyk
                                          : frame.stored() == platform::StoredPixels::Grey
                                              ? platform::CopiedPixels::Grey
                                              : platform::CopiedPixels::Rgb;
    std::vector<std::uint8_t> row(std::size_t{frame.width()} * static_cast<std::size_t>(channels_of(layout)));
    std::vector<std::uint8_t> rgb(cmyk ? image.row_bytes() : 0);
    for (std::uint32_t y = 0; y < frame.height(); ++y) {
        const auto copied = frame.copy_rows(layout, y, 1, row, row.size());
        if (!copied.ok()) return decode_failure(kFormat, copied.error());
        if (cmyk) cmyk_to_rgb(row, rgb.data());
        const std::uint8_t* decoded = cmyk ? rgb.data() : row.data();
        if (std::memcmp(decoded, image.pixels.get() + std::size_t{y} * image.row_bytes(),
                        image.row_bytes()) != 0) {
            return false;
        }
    }
    return true;
}

// Puts one of two runs of made-up data (variant 0 or 1, which differ in
// every byte), then the marker, into the last bytes of `file`.
void put_made_up_end(std::vector<std::uint8_t>& file, unsigned variant) {
    const std::size_t at = file.size() - kMadeUpBytes - sizeof kEndOfImage;
    const std::size_t step = variant == 0 ? 97 : 151;
    const std::size_t start = variant == 0 ? 13 : 101;
    for (std::size_t i = 0; i < kMadeUpBytes; ++i)
        file[at + i] = static_cast<std::uint8_t>((start + i * step) % 255);
    std::copy(std::begin(kEndOfImage), std::end(kEndOfImage), file.end() - sizeof kEndOfImage);
}

// A file without its end-of-image marker, which several encoders, and
// uploads cut short by two bytes, leave out: the system's decoders refuse it,
// or make up what is missing. So it is decoded when its scans cover the whole
// image and its last scan holds all its restart markers, and when, followed
// twice by different made-up data and the marker, it decodes the same both
// times: the decoder reads past the last block of a file that is all there
// only to find the marker, but reads the made-up data of a file cut inside
// its last scan as its own.
core::Result<Image> decode_without_end_marker(std::span<const std::uint8_t> data, const JpegLayout& layout) {
    if (!layout.scans_cover_image || !layout.last_scan_has_its_restarts) {
        return decode_failure(kFormat, kCutShort);
    }
    std::vector<std::uint8_t> file(data.begin(), data.end());
    file.resize(data.size() + kMadeUpBytes + sizeof kEndOfImage);
    put_made_up_end(file, 0);
    Image image;
    {
        // The first frame goes before the second opens.
        const platform::ImageFrame first = ZP_TRY(open_frame(kFormat, platform::ImageContainer::Jpeg, file));
        image = ZP_TRY(decode_frame(first));
    }
    put_made_up_end(file, 1);
    const platform::ImageFrame again = ZP_TRY(open_frame(kFormat, platform::ImageContainer::Jpeg, file));
    if (!ZP_TRY(same_rows(again, image))) return decode_failure(kFormat, kCutShort);
    return image;
}

}  // namespace

core::Result<DecodedImage> decode_jpeg(std::span<const std::uint8_t> data, std::uint64_t /*least_width*/) {
    const JpegLayout layout = ZP_TRY(read_jpeg_layout(data));
    ZP_TRY_VOID(check_limits(layout, data.size()));
    if (!layout.end_marker) return DecodedImage::full_size(ZP_TRY(decode_without_end_marker(data, layout)));
    const platform::ImageFrame frame = ZP_TRY(open_frame(kFormat, platform::ImageContainer::Jpeg, data));
    return DecodedImage::full_size(ZP_TRY(decode_frame(frame)));
}

}  // namespace printing::logo
