// GIF through the system's decoder: its first frame, put where the frame's
// descriptor places it on the logical screen (whose size the file's header
// gives). What the frame leaves uncovered and its transparent colour stay
// transparent black, as on the other system.

#include <cstring>

#include "printing/logo/decode_dib.h"
#include "printing/logo/decode_formats.h"
#include "printing/logo/decode_frame_windows.h"

namespace printing::logo {
namespace {

constexpr const char* kFormat = "GIF";
constexpr std::size_t kScreenWidthAt = 6;
constexpr std::size_t kScreenHeightAt = 8;

// The decoder gives a transparent pixel the colour of its palette entry.
void clear_transparent(Image& canvas) {
    std::uint8_t* pixel = canvas.pixels.get();
    for (std::size_t i = 0; i < std::size_t{canvas.width} * canvas.height; ++i, pixel += 4) {
        if (pixel[3] == 0) std::memset(pixel, 0, 4);
    }
}

core::Result<std::uint32_t> frame_number(const platform::ImageFrame& frame, std::string_view query) {
    auto number = frame.metadata_number(query);
    if (!number.ok()) return decode_failure(kFormat, number.error());
    return number;
}

}  // namespace

core::Result<Image> decode_gif(std::span<const std::uint8_t> data) {
    if (data.size() < kScreenHeightAt + 2) return decode_failure(kFormat, "the header is truncated");
    const std::uint32_t width = u16_at(data, kScreenWidthAt);
    const std::uint32_t height = u16_at(data, kScreenHeightAt);
    if (width == 0 || height == 0) return decode_failure(kFormat, "the image has no pixels");

    // The decoder's frame of indices (at most the screen) and our RGBA canvas.
    AllocationEstimate estimate = decoder_estimate(width, height, 8);
    estimate.add(std::uint64_t{width} * height, 4);
    ZP_TRY_VOID(check_decode_limits(kFormat, width, height, estimate));

    const platform::ImageFrame frame = ZP_TRY(open_frame(kFormat, platform::ImageContainer::Gif, data));
    const std::uint32_t left = ZP_TRY(frame_number(frame, "/imgdesc/Left"));
    const std::uint32_t top = ZP_TRY(frame_number(frame, "/imgdesc/Top"));
    if (left + std::uint64_t{frame.width()} > width || top + std::uint64_t{frame.height()} > height) {
        return decode_failure(kFormat, "the first frame lies outside the image");
    }
    Image canvas = ZP_TRY(Image::allocate(width, height, 4));
    std::memset(canvas.pixels.get(), 0, canvas.size_bytes());
    const std::size_t frame_at = std::size_t{top} * canvas.row_bytes() + std::size_t{left} * 4;
    const auto copied =
        frame.copy_rows(platform::CopiedPixels::Rgba, 0, frame.height(),
                        {canvas.pixels.get() + frame_at, canvas.size_bytes() - frame_at}, canvas.row_bytes());
    if (!copied.ok()) return decode_failure(kFormat, copied.error());
    clear_transparent(canvas);
    return canvas;
}

}  // namespace printing::logo
