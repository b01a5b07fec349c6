#pragma once
// Lanczos resampling (radius 3), separable: columns first, then rows.

#include <cstdint>

#include "core/result.h"
#include "printing/logo/image.h"

namespace printing::logo {

// A copy of `source` (1 or 3 channels, no alpha) resized to exactly width x
// height. When shrinking an axis the kernel widens by the reduction factor,
// so that every source pixel contributes; an axis whose size stays is copied.
// Fails for an image without pixels, when memory runs out, and for a resize
// whose work would be out of all proportion to a logo (a strip millions of
// pixels long reduced to a few dots, or any reduction by a factor of more
// than about 50,000).
core::Result<Image> resize_lanczos3(const Image& source, std::uint32_t width, std::uint32_t height);

}  // namespace printing::logo
