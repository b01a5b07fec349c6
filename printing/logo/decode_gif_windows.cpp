// GIF through the system's decoder: its first frame's indices, painted with
// its palette where the frame's descriptor places it on the logical screen
// (whose size the file's header gives). What the frame leaves uncovered, its
// transparent colour and indices past the palette stay transparent black, as
// on the other system.

#include <cstring>
#include <vector>

#include "printing/logo/decode_dib.h"
#include "printing/logo/decode_formats.h"
#include "printing/logo/decode_frame_windows.h"

namespace printing::logo {
namespace {

constexpr const char* kFormat = "GIF";
constexpr std::size_t kScreenWidthAt = 6;
constexpr std::size_t kScreenHeightAt = 8;

// One line of indices onto the canvas.
void paint_line(const std::vector<std::uint8_t>& line, const std::vector<platform::PaletteColour>& palette,
                std::uint8_t* out) {
    for (const std::uint8_t index : line) {
        if (index < palette.size() && palette[index].alpha != 0) {
            const platform::PaletteColour& colour = palette[index];
            out[0] = colour.red;
            out[1] = colour.green;
            out[2] = colour.blue;
            out[3] = 255;
        }
        out += 4;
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

    // The decoder's frame of indices (at most the screen), our RGBA canvas and
    // a line of indices.
    AllocationEstimate estimate = decoder_estimate(width, height, 8);
    estimate.add(std::uint64_t{width} * height, 4).add(width, 1);
    ZP_TRY_VOID(check_decode_limits(kFormat, width, height, estimate));

    const platform::ImageFrame frame = ZP_TRY(open_frame(kFormat, platform::ImageContainer::Gif, data));
    const std::uint32_t left = ZP_TRY(frame_number(frame, "/imgdesc/Left"));
    const std::uint32_t top = ZP_TRY(frame_number(frame, "/imgdesc/Top"));
    if (left + std::uint64_t{frame.width()} > width || top + std::uint64_t{frame.height()} > height) {
        return decode_failure(kFormat, "the first frame lies outside the image");
    }
    if (frame.stored() != platform::StoredPixels::Indexed) {
        return decode_failure(kFormat, "the decoder gives the frame without its palette");
    }
    auto palette = frame.palette();
    if (!palette.ok()) return decode_failure(kFormat, palette.error());

    Image canvas = ZP_TRY(Image::allocate(width, height, 4));
    std::memset(canvas.pixels.get(), 0, canvas.size_bytes());
    std::vector<std::uint8_t> line(frame.width());
    for (std::uint32_t y = 0; y < frame.height(); ++y) {
        const auto copied = frame.copy_rows(platform::CopiedPixels::Index, y, 1, line, line.size());
        if (!copied.ok()) return decode_failure(kFormat, copied.error());
        paint_line(line, *palette,
                   canvas.pixels.get() + std::size_t{top + y} * canvas.row_bytes() + std::size_t{left} * 4);
    }
    return canvas;
}

}  // namespace printing::logo
