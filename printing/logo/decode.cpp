/*
 * Picks a decoder from the data's leading bytes and gives every result one DecodedImage shape.
 * Only the JPEG decoder can shrink an image, so each other format is wrapped as full size, with
 * the file's size equal to the image's.
 */
#include "printing/logo/decode.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "printing/logo/decode_formats.h"

namespace printing::logo {
namespace {

// Compares only when the data holds at + prefix.size() bytes, so a short file fails the test
// instead of being read past its end.
bool starts_with(std::span<const std::uint8_t> data, std::string_view prefix, std::size_t at = 0) {
    return data.size() >= at + prefix.size() &&
           std::memcmp(data.data() + at, prefix.data(), prefix.size()) == 0;
}

core::Result<DecodedImage> at_full_size(core::Result<Image> image) {
    return DecodedImage::full_size(ZP_TRY(std::move(image)));
}

}  // namespace

DecodedImage DecodedImage::full_size(Image image) {
    const std::uint32_t width = image.width;
    const std::uint32_t height = image.height;
    return {std::move(image), width, height};
}

core::Result<Image> decode_logo_image(std::span<const std::uint8_t> data) {
    // No image is as wide as this least_width, so the JPEG decoder gets no room to reduce.
    DecodedImage decoded = ZP_TRY(decode_logo_image_reduced(data, std::numeric_limits<std::uint64_t>::max()));
    return std::move(decoded.image);
}

core::Result<DecodedImage> decode_logo_image_reduced(std::span<const std::uint8_t> data,
                                                     std::uint64_t least_width) {
    using namespace std::string_view_literals;
    if (starts_with(data, "\x89PNG\r\n\x1a\n"sv)) return at_full_size(decode_png(data));
    if (starts_with(data, "\xff\xd8\xff"sv)) return decode_jpeg(data, least_width);
    if (starts_with(data, "GIF87a"sv) || starts_with(data, "GIF89a"sv)) return at_full_size(decode_gif(data));
    // "RIFF" at offset 0 and "WEBP" at offset 8, with the four-byte size between them.
    if (starts_with(data, "RIFF"sv) && starts_with(data, "WEBP"sv, 8)) return at_full_size(decode_webp(data));
    if (starts_with(data, "BM"sv)) return at_full_size(decode_bmp(data));
    // The sv literal keeps its embedded zero bytes, so all four are compared; a plain character
    // pointer would end at the first one.
    if (starts_with(data, "\0\0\1\0"sv)) return at_full_size(decode_ico(data));
    return core::make_error("unrecognised image format: the data (" + std::to_string(data.size()) +
                            " bytes) starts with no PNG, JPEG, GIF, WebP, BMP or ICO signature");
}

}  // namespace printing::logo
