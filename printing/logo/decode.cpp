#include "printing/logo/decode.h"

#include <cstring>
#include <string>
#include <string_view>

#include "printing/logo/decode_formats.h"

namespace printing::logo {
namespace {

bool starts_with(std::span<const std::uint8_t> data, std::string_view prefix, std::size_t at = 0) {
    return data.size() >= at + prefix.size() &&
           std::memcmp(data.data() + at, prefix.data(), prefix.size()) == 0;
}

}  // namespace

core::Result<Image> decode_logo_image(std::span<const std::uint8_t> data) {
    using namespace std::string_view_literals;
    if (starts_with(data, "\x89PNG\r\n\x1a\n"sv)) return decode_png(data);
    if (starts_with(data, "\xff\xd8\xff"sv)) return decode_jpeg(data);
    if (starts_with(data, "GIF87a"sv) || starts_with(data, "GIF89a"sv)) return decode_gif(data);
    if (starts_with(data, "RIFF"sv) && starts_with(data, "WEBP"sv, 8)) return decode_webp(data);
    if (starts_with(data, "BM"sv)) return decode_bmp(data);
    if (starts_with(data, "\0\0\1\0"sv)) return decode_ico(data);
    return core::make_error("unrecognised image format: the data (" + std::to_string(data.size()) +
                            " bytes) starts with no PNG, JPEG, GIF, WebP, BMP or ICO signature");
}

}  // namespace printing::logo
