// WebP through libwebp: still images directly, animations (first frame)
// through the demuxing animation decoder.

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <string>

#include "printing/logo/decode_formats.h"
#include "printing/logo/decode_limit.h"

namespace printing::logo {
namespace {

const char* status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OK:
            return "no error";
        case VP8_STATUS_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_STATUS_INVALID_PARAM:
            return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "damaged bitstream";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "unsupported feature";
        case VP8_STATUS_SUSPENDED:
            return "decoding suspended";
        case VP8_STATUS_USER_ABORT:
            return "decoding aborted";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "not enough data (truncated file)";
    }
    return "unknown error";
}

core::Error webp_error(const std::string& reason) {
    return core::make_error("WebP data could not be decoded: " + reason);
}

constexpr int kLosslessFormat = 2;  // WebPBitstreamFeatures::format

// What libwebp holds beside the pixels it hands over, for one frame: the
// lossless decoder keeps the whole frame as 32-bit ARGB plus 32 rows of
// cache; the lossy one keeps a few macroblock rows (under 64 bytes a column)
// and, with alpha, the alpha plane and its decoding buffer.
AllocationEstimate frame_scratch(const WebPBitstreamFeatures& features) {
    const auto width = static_cast<std::uint64_t>(features.width);
    const std::uint64_t pixels = width * static_cast<std::uint64_t>(features.height);
    AllocationEstimate estimate;
    estimate.add(1, kLibraryFixedBytes);
    if (features.format == kLosslessFormat || features.has_animation != 0) {
        estimate.add(pixels + 32 * width, 4);
    } else {
        estimate.add(width, 64);
        if (features.has_alpha != 0) estimate.add(pixels, 2);
    }
    return estimate;
}

struct AnimDecoderDelete {
    void operator()(WebPAnimDecoder* decoder) const noexcept { WebPAnimDecoderDelete(decoder); }
};

core::Result<Image> decode_still(std::span<const std::uint8_t> data, const WebPBitstreamFeatures& features) {
    const int channels = features.has_alpha != 0 ? 4 : 3;
    // The decoder writes straight into our buffer.
    AllocationEstimate estimate = frame_scratch(features);
    estimate.add(static_cast<std::uint64_t>(features.width) * static_cast<std::uint64_t>(features.height),
                 static_cast<std::uint64_t>(channels));
    ZP_TRY_VOID(check_decode_limits("WebP", static_cast<std::uint64_t>(features.width),
                                    static_cast<std::uint64_t>(features.height), estimate));
    Image image = ZP_TRY(Image::allocate(static_cast<std::uint32_t>(features.width),
                                         static_cast<std::uint32_t>(features.height), channels));

    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) return webp_error("decoder version mismatch");
    config.output.colorspace = channels == 4 ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.get();
    config.output.u.RGBA.stride = static_cast<int>(image.row_bytes());
    config.output.u.RGBA.size = image.size_bytes();
    const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
    WebPFreeDecBuffer(&config.output);  // frees nothing of ours: the memory is external
    if (status != VP8_STATUS_OK) return webp_error(status_text(status));
    return image;
}

core::Result<Image> decode_first_frame(std::span<const std::uint8_t> data,
                                       const WebPBitstreamFeatures& features) {
    // Two RGBA canvases (the frame and the one before it), a frame's scratch
    // (a frame is at most as large as the canvas) and our copy of the canvas.
    AllocationEstimate estimate = frame_scratch(features);
    estimate.add(static_cast<std::uint64_t>(features.width) * static_cast<std::uint64_t>(features.height),
                 12);
    ZP_TRY_VOID(check_decode_limits("WebP", static_cast<std::uint64_t>(features.width),
                                    static_cast<std::uint64_t>(features.height), estimate));
    WebPAnimDecoderOptions options;
    if (WebPAnimDecoderOptionsInit(&options) == 0) return webp_error("decoder version mismatch");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData webp_data{data.data(), data.size()};
    const std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete> decoder(
        WebPAnimDecoderNew(&webp_data, &options));
    if (!decoder) return webp_error("the animation could not be parsed");

    WebPAnimInfo info;
    if (WebPAnimDecoderGetInfo(decoder.get(), &info) == 0) {
        return webp_error("the animation could not be parsed");
    }
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) == 0 || canvas == nullptr) {
        return webp_error("the first frame could not be decoded");
    }
    Image image = ZP_TRY(Image::allocate(info.canvas_width, info.canvas_height, 4));
    std::memcpy(image.pixels.get(), canvas, image.size_bytes());
    return image;
}

}  // namespace

core::Result<Image> decode_webp(std::span<const std::uint8_t> data) {
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
    if (status != VP8_STATUS_OK) return webp_error(status_text(status));
    if (features.width <= 0 || features.height <= 0) return webp_error("the image has no pixels");
    return features.has_animation != 0 ? decode_first_frame(data, features) : decode_still(data, features);
}

}  // namespace printing::logo
