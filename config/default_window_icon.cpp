#include "config/default_window_icon.h"

#include <cstdint>

namespace config {
namespace {

constexpr std::uint32_t kIconSize = 32;

// The application icon at 32 x 32: rounded yellow-green square, black check mark.
constexpr std::uint8_t kIconPixels[] = {
#include "config/default_window_icon_pixels.inc"
};

static_assert(sizeof kIconPixels == kIconSize * kIconSize * 4);

}  // namespace

brelt::WindowIcon default_window_icon() {
    return brelt::WindowIcon{kIconSize, kIconSize, std::span<const std::uint8_t>(kIconPixels)};
}

}  // namespace config
