#include "printing/logo/image.h"

#include <string>
#include <utility>

namespace printing::logo {
namespace {

// c over white with coverage a, both 0..255, rounded to nearest.
std::uint8_t over_white(unsigned c, unsigned a) {
    return static_cast<std::uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

}  // namespace

core::Result<Image> Image::allocate(std::uint32_t width, std::uint32_t height, int channels) {
    Image image{width, height, channels, nullptr};
    const std::size_t size = image.size_bytes();
    image.pixels.reset(static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size)));
    if (!image.pixels) {
        return core::make_error("out of memory: " + std::to_string(size) + " bytes for the pixels of a " +
                                std::to_string(width) + " x " + std::to_string(height) + " image");
    }
    return image;
}

Image flatten_on_white(Image image) {
    if (image.channels != 2 && image.channels != 4) return image;

    const int colour_channels = image.channels - 1;
    const std::size_t pixel_count = std::size_t{image.width} * image.height;
    const std::size_t in_step = static_cast<std::size_t>(image.channels);
    const std::size_t out_step = static_cast<std::size_t>(colour_channels);
    std::uint8_t* data = image.pixels.get();
    // In place: pixel i is written at i * out_step, never past what is still
    // to be read at i * in_step.
    for (std::size_t i = 0; i < pixel_count; ++i) {
        const std::uint8_t* in = data + i * in_step;
        std::uint8_t* out = data + i * out_step;
        const unsigned alpha = in[colour_channels];
        for (int c = 0; c < colour_channels; ++c) out[c] = over_white(in[c], alpha);
    }
    image.channels = colour_channels;
    return image;
}

}  // namespace printing::logo
