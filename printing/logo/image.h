#pragma once
// A decoded logo in memory: 8-bit samples, rows from the top, channels
// interleaved. The pixel memory comes from malloc, so that a decoder's own
// buffer can be adopted without a copy.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "core/result.h"

namespace printing::logo {

struct FreePixels {
    void operator()(std::uint8_t* pixels) const noexcept { std::free(pixels); }
};
using PixelMemory = std::unique_ptr<std::uint8_t[], FreePixels>;

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA.
    int channels = 0;
    PixelMemory pixels;

    std::size_t row_bytes() const { return std::size_t{width} * static_cast<std::size_t>(channels); }
    std::size_t size_bytes() const { return row_bytes() * height; }
    std::span<const std::uint8_t> bytes() const { return {pixels.get(), size_bytes()}; }

    // An image of uninitialised pixels, or an error when memory runs out.
    static core::Result<Image> allocate(std::uint32_t width, std::uint32_t height, int channels);
};

// Puts a transparent image on white paper: grey + alpha becomes grey and RGBA
// becomes RGB; an image without alpha is returned as it is.
Image flatten_on_white(Image image);

}  // namespace printing::logo
