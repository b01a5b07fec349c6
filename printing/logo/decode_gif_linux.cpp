// GIF through giflib: the records up to the first image are read, that image
// is decoded line by line onto the logical screen, and the rest of the file
// (further frames) is never read.

#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "printing/logo/decode_formats.h"
#include "printing/logo/decode_limit.h"

namespace printing::logo {
namespace {

constexpr int kGraphicsControlLength = 4;
constexpr int kNoTransparency = -1;

struct Source {
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
};

int read_from_memory(GifFileType* gif, GifByteType* out, int length) {
    auto& source = *static_cast<Source*>(gif->UserData);
    const std::size_t count = std::min(static_cast<std::size_t>(length), source.data.size() - source.at);
    std::memcpy(out, source.data.data() + source.at, count);
    source.at += count;
    return static_cast<int>(count);
}

struct CloseGif {
    void operator()(GifFileType* gif) const noexcept {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using GifFile = std::unique_ptr<GifFileType, CloseGif>;

core::Error gif_error(const std::string& reason) {
    return core::make_error("GIF data could not be decoded: " + reason);
}

core::Error giflib_error(int code) {
    const char* text = GifErrorString(code);
    return gif_error(text != nullptr ? text : "error " + std::to_string(code));
}

// Skips the extensions before the first image, keeping the transparent
// index of its graphics control block.
core::Result<int> read_to_first_image(GifFileType& gif) {
    int transparent = kNoTransparency;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(&gif, &type) == GIF_ERROR) return giflib_error(gif.Error);
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(&gif) == GIF_ERROR) return giflib_error(gif.Error);
            return transparent;
        }
        if (type == TERMINATE_RECORD_TYPE) return gif_error("the file holds no image");
        if (type != EXTENSION_RECORD_TYPE) return giflib_error(D_GIF_ERR_WRONG_RECORD);
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(&gif, &code, &block) == GIF_ERROR) return giflib_error(gif.Error);
        // A block starts with its length; the flags' bit 0 marks the index valid.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= kGraphicsControlLength) {
            transparent = (block[1] & 1) != 0 ? block[4] : kNoTransparency;
        }
        while (block != nullptr) {
            if (DGifGetExtensionNext(&gif, &block) == GIF_ERROR) return giflib_error(gif.Error);
        }
    }
}

// One line of colour indices onto the canvas; the transparent index and
// indices past the colour table leave the canvas as it is (transparent).
void paint_line(const std::vector<GifPixelType>& line, const ColorMapObject& colours, int transparent,
                std::uint8_t* out) {
    for (const GifPixelType index : line) {
        if (index != transparent && index < colours.ColorCount) {
            const GifColorType& colour = colours.Colors[index];
            out[0] = colour.Red;
            out[1] = colour.Green;
            out[2] = colour.Blue;
            out[3] = 255;
        }
        out += 4;
    }
}

core::Result<void> decode_frame(GifFileType& gif, int transparent, Image& canvas) {
    const GifImageDesc& frame = gif.Image;
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif.SColorMap;
    if (colours == nullptr) return gif_error("the image has no colour table");
    if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0 ||
        frame.Left + frame.Width > gif.SWidth || frame.Top + frame.Height > gif.SHeight) {
        return gif_error("the first frame lies outside the image");
    }
    if (frame.Width == 0) return core::success();

    // Interlaced rows come in four passes: every 8th from 0, every 8th from
    // 4, every 4th from 2, every 2nd from 1.
    static constexpr int kFirstRow[] = {0, 4, 2, 1};
    static constexpr int kRowStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    for (int pass = 0; pass < passes; ++pass) {
        const int first = frame.Interlace ? kFirstRow[pass] : 0;
        const int step = frame.Interlace ? kRowStep[pass] : 1;
        for (int y = first; y < frame.Height; y += step) {
            if (DGifGetLine(&gif, line.data(), frame.Width) == GIF_ERROR) return giflib_error(gif.Error);
            std::uint8_t* out = canvas.pixels.get() +
                                static_cast<std::size_t>(frame.Top + y) * canvas.row_bytes() +
                                static_cast<std::size_t>(frame.Left) * 4;
            paint_line(line, *colours, transparent, out);
        }
    }
    return core::success();
}

}  // namespace

core::Result<Image> decode_gif(std::span<const std::uint8_t> data) {
    Source source{data};
    int error = 0;
    const GifFile gif(DGifOpen(&source, read_from_memory, &error));
    if (!gif) return giflib_error(error);
    if (gif->SWidth <= 0 || gif->SHeight <= 0) return gif_error("the image has no pixels");

    const auto width = static_cast<std::uint32_t>(gif->SWidth);
    const auto height = static_cast<std::uint32_t>(gif->SHeight);
    // The RGBA canvas and one line of indices, beside giflib's tables.
    AllocationEstimate estimate;
    estimate.add(1, kLibraryFixedBytes).add(std::uint64_t{width} * height, 4).add(width, 1);
    ZP_TRY_VOID(check_decode_limits("GIF", width, height, estimate));

    const int transparent = ZP_TRY(read_to_first_image(*gif));
    Image canvas = ZP_TRY(Image::allocate(width, height, 4));
    std::memset(canvas.pixels.get(), 0, canvas.size_bytes());
    ZP_TRY_VOID(decode_frame(*gif, transparent, canvas));
    return canvas;
}

}  // namespace printing::logo
