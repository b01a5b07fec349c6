/*
 * Turns decoded logo images into ESC/POS raster blocks. logo_block_from_file decodes on white,
 * then sized_block takes the target size from the file's dimensions through logo_size, resamples
 * to that many dots and hands the opaque result to build_logo_block. build_logo_block panics on a
 * raster that breaks its contract, so sized_block first turns the oversize and empty cases into
 * errors.
 */
#include "printing/logo/raster.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "core/panic.h"
#include "printing/logo/decode.h"
#include "printing/logo/resample.h"

namespace printing::logo {
namespace {

// Eleven head bytes, ESC a n (3) then GS v 0 m with two 16-bit little-endian sizes (8); four tail
// bytes, LF and ESC a n.
constexpr std::size_t kBlockHeadLength = 11;
constexpr std::size_t kBlockTailLength = 4;
constexpr std::uint64_t kMaxBlockField = 0xffff;

// BT.709 luma weights scaled to 10000; a pixel prints when its grey, the
// weighted sum divided by 10000 and rounded down, is below 128.
constexpr unsigned kRedWeight = 2126;
constexpr unsigned kGreenWeight = 7152;
constexpr unsigned kBlueWeight = 722;
constexpr unsigned kLumaScale = 10000;
constexpr unsigned kPrintBelow = 128;

// Saturating float to unsigned 32-bit: negative and NaN give 0.
std::uint32_t to_u32_saturating(float value) {
    // A negated comparison, so that NaN, for which every comparison is false, also gives 0.
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

template <int kChannels>
bool prints(const std::uint8_t* pixel) {
    if constexpr (kChannels == 1) {
        return pixel[0] < kPrintBelow;
    } else {
        // Example: pure red 255,0,0 weighs 2126 * 255 = 542130, below 1280000, so it prints;
        // 100,200,50 weighs 1679100 (grey 167) and stays blank.
        const unsigned weighted = kRedWeight * pixel[0] + kGreenWeight * pixel[1] + kBlueWeight * pixel[2];
        return weighted < kPrintBelow * kLumaScale;
    }
}

template <int kChannels>
void pack_rows(const Image& dots, std::uint8_t* out) {
    // The width is a multiple of 8 here (build_logo_block checks it), so each row fills whole
    // bytes.
    const std::size_t bytes_per_row = dots.width / 8;
    for (std::uint32_t y = 0; y < dots.height; ++y) {
        const std::uint8_t* pixel = dots.pixels.get() + y * dots.row_bytes();
        for (std::size_t byte = 0; byte < bytes_per_row; ++byte) {
            std::uint8_t packed = 0;
            for (int bit = 7; bit >= 0; --bit, pixel += kChannels) {
                if (prints<kChannels>(pixel)) packed |= static_cast<std::uint8_t>(1u << bit);
            }
            *out++ = packed;
        }
    }
}

core::Error decode_error(std::string_view reason) {
    std::string text(kDecodeErrorPrefix);
    text += reason;
    return core::make_error(std::move(text));
}

}  // namespace

// Example: 1000 x 500 under max_width 384 gives ratio 0.384, height 192, 384 dots and 48 bytes a
// row; a 390-wide image under 400 keeps 390 and rounds up to 392 dots.
LogoSize logo_size(std::uint32_t image_width, std::uint32_t image_height, std::uint32_t max_width) {
    LogoSize size{image_width, image_height, 0, 0};
    if (image_width > max_width) {
        const float ratio = static_cast<float>(max_width) / static_cast<float>(image_width);
        size.width = max_width;
        size.height = to_u32_saturating(std::round(static_cast<float>(image_height) * ratio));
    }
    // A very flat image can round to 0 rows; one row is kept because resize_lanczos3 panics on a
    // height of 0.
    if (size.height == 0) size.height = 1;
    size.dots = dots_for_width(size.width);
    size.bytes_per_row = size.dots / 8;
    return size;
}

std::uint64_t dots_for_width(std::uint32_t width) {
    // Adds 7 in 64 bits so that a width near 2^32 cannot wrap: 390 becomes 397 / 8 * 8 = 392.
    return (std::uint64_t{width} + 7) / 8 * 8;
}

std::vector<std::uint8_t> build_logo_block(const Image& dots) {
    // A panic here means a caller skipped the limits that sized_block reports as errors.
    if (dots.width % 8 != 0 || dots.width / 8 > kMaxBlockField || dots.height > kMaxBlockField) {
        core::panic("build_logo_block: the raster does not fit the block");
    }
    const auto bytes_per_row = static_cast<std::uint16_t>(dots.width / 8);
    const auto rows = static_cast<std::uint16_t>(dots.height);
    const std::size_t raster_length = std::size_t{bytes_per_row} * rows;

    std::vector<std::uint8_t> block(kBlockHeadLength + raster_length + kBlockTailLength);
    const std::uint8_t head[kBlockHeadLength] = {0x1b,
                                                 'a',
                                                 0x01,
                                                 0x1d,
                                                 'v',
                                                 '0',
                                                 0x00,
                                                 static_cast<std::uint8_t>(bytes_per_row & 0xff),
                                                 static_cast<std::uint8_t>(bytes_per_row >> 8),
                                                 static_cast<std::uint8_t>(rows & 0xff),
                                                 static_cast<std::uint8_t>(rows >> 8)};
    std::copy(std::begin(head), std::end(head), block.begin());
    std::uint8_t* raster = block.data() + kBlockHeadLength;
    // A raster of zero bytes packs nothing, so the channel check is skipped for it.
    if (raster_length != 0) {
        if (dots.channels == 1) {
            pack_rows<1>(dots, raster);
        } else if (dots.channels == 3) {
            pack_rows<3>(dots, raster);
        } else {
            core::panic("build_logo_block: the image must be opaque grey or RGB");
        }
    }
    const std::uint8_t tail[kBlockTailLength] = {0x0a, 0x1b, 'a', 0x00};
    std::copy(std::begin(tail), std::end(tail), raster + raster_length);
    return block;
}

namespace {

// The block of `image`, sized for max_width as an image of width x height
// (the size of its file: the image may have been reduced while decoded).
core::Result<std::vector<std::uint8_t>> sized_block(const Image& image, std::uint32_t width,
                                                    std::uint32_t height, std::uint32_t max_width) {
    if (image.width == 0 || image.height == 0) {
        return decode_error("the image of " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels has no pixels to print");
    }
    const LogoSize size = logo_size(width, height, max_width);
    // Both limits are checked in 64 bits before build_logo_block narrows them to 16 bits, where a
    // larger value would panic.
    if (size.bytes_per_row > kMaxBlockField || size.height > kMaxBlockField) {
        return decode_error("the logo of " + std::to_string(size.dots) + " x " + std::to_string(size.height) +
                            " dots does not fit a raster block (at most 65535 bytes per row and 65535 rows)");
    }
    // resize_lanczos3 panics on a width of 0, so this case is built without it.
    if (size.dots == 0) {
        // A largest width of 0: rows without a single byte.
        auto empty = Image::allocate(0, size.height, 1);
        if (!empty) return decode_error(empty.error());
        // The block then holds only head and tail around no raster bytes, with size.height rows of
        // 0 bytes.
        return build_logo_block(*empty);
    }
    // The resample goes from whatever size the decoder produced straight to the final dots, for
    // instance a 768-wide reduced JPEG to 384 dots.
    auto dots = resize_lanczos3(image, static_cast<std::uint32_t>(size.dots), size.height);
    if (!dots) return decode_error(dots.error());
    return build_logo_block(*dots);
}

}  // namespace

core::Result<std::vector<std::uint8_t>> logo_block_from_image(const Image& image, std::uint32_t max_width) {
    return sized_block(image, image.width, image.height, max_width);
}

core::Result<std::vector<std::uint8_t>> logo_block_from_image(const DecodedImage& decoded,
                                                              std::uint32_t max_width) {
    return sized_block(decoded.image, decoded.file_width, decoded.file_height, max_width);
}

core::Result<DecodedImage> decode_logo_file(std::span<const std::uint8_t> file, std::uint32_t max_width) {
    // A reduced image keeps twice the logo's dots in width, so that the
    // resampling still has more than enough to read. An image no wider than
    // max_width is never reduced: that would leave it narrower than itself.
    DecodedImage decoded = ZP_TRY(decode_logo_image_reduced(file, 2 * dots_for_width(max_width)));
    // Needed before sizing because resize_lanczos3 and build_logo_block accept only grey or RGB.
    decoded.image = flatten_on_white(std::move(decoded.image));
    return decoded;
}

core::Result<std::vector<std::uint8_t>> logo_block_from_file(std::span<const std::uint8_t> file,
                                                             std::uint32_t max_width) {
    auto decoded = decode_logo_file(file, max_width);
    // The decoder's error gets the prefix here; those of logo_block_from_image carry it already.
    if (!decoded) return decode_error(decoded.error());
    return logo_block_from_image(*decoded, max_width);
}

}  // namespace printing::logo
