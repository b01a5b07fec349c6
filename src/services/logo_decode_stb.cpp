// PNG, JPEG, GIF and BMP through stb_image, limited to those four formats.

#include <climits>
#include <string>

#include "src/services/logo_decode_formats.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC  // internal linkage: no clash with another copy in the program
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace printing::logo {
namespace {

const char* format_name(StbFormat format) {
    switch (format) {
        case StbFormat::kPng:
            return "PNG";
        case StbFormat::kJpeg:
            return "JPEG";
        case StbFormat::kGif:
            return "GIF";
        case StbFormat::kBmp:
            return "BMP";
    }
    return "image";
}

// The header of one format only, so that its own reason survives a failure
// (the generic call tries every format and reports the last one's). The
// implementation is compiled into this file, so its per-format functions
// are at hand.
bool read_header(StbFormat format, std::span<const std::uint8_t> data, int& width, int& height, int& channels,
                 bool& sixteen_bit) {
    stbi__context context;
    stbi__start_mem(&context, data.data(), static_cast<int>(data.size()));
    int found = 0;
    switch (format) {
        case StbFormat::kPng:
            found = stbi__png_info(&context, &width, &height, &channels);
            break;
        case StbFormat::kJpeg:
            found = stbi__jpeg_info(&context, &width, &height, &channels);
            break;
        case StbFormat::kGif:
            found = stbi__gif_info(&context, &width, &height, &channels);
            break;
        case StbFormat::kBmp:
            found = stbi__bmp_info(&context, &width, &height, &channels);
            break;
    }
    if (found == 0) return false;
    if (format == StbFormat::kPng) {
        stbi__start_mem(&context, data.data(), static_cast<int>(data.size()));
        sixteen_bit = stbi__png_is16(&context) != 0;
    }
    return true;
}

core::Error stb_error(const char* format) {
    const char* reason = stbi_failure_reason();
    return core::make_error(std::string(format) +
                            " data could not be decoded: " + (reason != nullptr ? reason : "unknown reason"));
}

// Channels asked of the decoder: as few as keep the colour and the alpha.
int wanted_channels(StbFormat format, int stored_channels) {
    const bool colour = stored_channels >= 3;
    if (format == StbFormat::kJpeg) return colour ? 3 : 1;  // never has alpha
    // Alpha may come from a transparency chunk or a palette that the stored
    // channel count does not show.
    return colour ? 4 : 2;
}

// Upper bound of what the decoder holds at once per pixel with `channels`
// output channels: its working buffers beside the result.
std::uint64_t decoder_bytes_per_pixel(StbFormat format, int channels, bool sixteen_bit) {
    const auto out = static_cast<std::uint64_t>(channels);
    if (format == StbFormat::kGif) return 9;  // frame, background and history
    if (sixteen_bit) return out * 3;          // 16-bit result, then its 8-bit copy
    return out * 2;                           // raw or component planes, then the result
}

core::Result<Image> load(std::span<const std::uint8_t> data, StbFormat format, int forced_channels) {
    const char* name = format_name(format);
    if (data.size() > static_cast<std::size_t>(INT_MAX)) {
        return core::make_error(std::string(name) + " data of " + std::to_string(data.size()) +
                                " bytes is too large to decode");
    }
    const auto length = static_cast<int>(data.size());
    stbi__g_failure_reason = nullptr;  // per thread; no stale reason from an earlier call
    int width = 0;
    int height = 0;
    int stored_channels = 0;
    bool sixteen_bit = false;
    if (!read_header(format, data, width, height, stored_channels, sixteen_bit)) return stb_error(name);

    const int channels = forced_channels != 0 ? forced_channels : wanted_channels(format, stored_channels);
    ZP_TRY_VOID(check_decode_allocation(name, static_cast<std::uint64_t>(width),
                                        static_cast<std::uint64_t>(height),
                                        decoder_bytes_per_pixel(format, channels, sixteen_bit)));

    int decoded_channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(data.data(), length, &width, &height, &decoded_channels, channels);
    if (pixels == nullptr) return stb_error(name);
    // stb_image allocates with malloc, the pixel memory's own allocator.
    return Image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), channels,
                 PixelMemory(pixels)};
}

}  // namespace

core::Result<Image> decode_with_stb(std::span<const std::uint8_t> data, StbFormat format) {
    return load(data, format, 0);
}

core::Result<Image> decode_bmp_rgba(std::span<const std::uint8_t> data) {
    return load(data, StbFormat::kBmp, 4);
}

}  // namespace printing::logo
