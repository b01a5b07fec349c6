/*
 * Picks a logo decoder by comparing the leading bytes with each format's signature in a fixed
 * order. PNG, JPEG, GIF and BMP go to the stb-based decoder with a format tag, while WebP and ICO
 * have their own decoders. The file also holds the size check that decoders call before
 * allocating.
 */
#include "src/services/logo_decode.h"

#include <cstring>
#include <string>
#include <string_view>

#include "src/services/logo_decode_formats.h"

namespace printing::logo {
namespace {

// Returns true only when the prefix fits wholly inside the data at the given offset, so short
// input never reads past its end.
bool starts_with(std::span<const std::uint8_t> data, std::string_view prefix, std::size_t at = 0) {
    return data.size() >= at + prefix.size() &&
           std::memcmp(data.data() + at, prefix.data(), prefix.size()) == 0;
}

}  // namespace

core::Result<void> check_decode_allocation(const char* format, std::uint64_t width, std::uint64_t height,
                                           std::uint64_t bytes_per_pixel) {
    // Dimensions are at most 2^32 each, so the product of the first two cannot
    // overflow; the division keeps the third factor from doing so.
    const std::uint64_t pixels = width * height;
    // For example, 20000 x 20000 gives 400,000,000 pixels. At 4 bytes per pixel the limit is
    // 536,870,912 / 4 = 134,217,728, so the image is refused. A bytes_per_pixel of 0 is never
    // refused.
    if (bytes_per_pixel != 0 && pixels > kMaxDecodeAllocation / bytes_per_pixel) {
        return core::make_error(std::string(format) + " image of " + std::to_string(width) + " x " +
                                std::to_string(height) +
                                " pixels is too large: decoding it would take more than " +
                                std::to_string(kMaxDecodeAllocation) + " bytes");
    }
    return core::success();
}

core::Result<Image> decode_logo_image(std::span<const std::uint8_t> data) {
    using namespace std::string_view_literals;
    if (starts_with(data, "\x89PNG\r\n\x1a\n"sv)) return decode_with_stb(data, StbFormat::kPng);
    if (starts_with(data, "\xff\xd8\xff"sv)) return decode_with_stb(data, StbFormat::kJpeg);
    if (starts_with(data, "GIF87a"sv) || starts_with(data, "GIF89a"sv)) {
        return decode_with_stb(data, StbFormat::kGif);
    }
    // WebP needs "RIFF" at offset 0 and "WEBP" at offset 8; bytes 4 to 7 are not checked.
    if (starts_with(data, "RIFF"sv) && starts_with(data, "WEBP"sv, 8)) return decode_webp(data);
    if (starts_with(data, "BM"sv)) return decode_with_stb(data, StbFormat::kBmp);
    if (starts_with(data, "\0\0\1\0"sv)) return decode_ico(data);
    // Empty data matches no signature and ends here, reporting 0 bytes.
    return core::make_error("unrecognised image format: the data (" + std::to_string(data.size()) +
                            " bytes) starts with no PNG, JPEG, GIF, WebP, BMP or ICO signature");
}

}  // namespace printing::logo
