// PNG through libpng, row by row into the image, samples reduced to 8 bits.
//
// libpng reports an error by longjmp to the jump buffer set in the guarded
// step that called it. Those steps and the callbacks that libpng calls hold
// only trivially destructible locals, so a jump never skips a destructor; the
// reader and the pixels belong to the caller's frame.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>

#include <png.h>

#include "printing/logo/decode_formats.h"
#include "printing/logo/decode_limit.h"

namespace printing::logo {
namespace {

// No side may be longer than the pixel cap lets an image be wide.
constexpr auto kMaxSide = static_cast<png_uint_32>(kMaxDecodePixels);

struct Source {
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
    char message[200] = {};
};

struct Reader {
    Source source;
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit Reader(std::span<const std::uint8_t> data) : source{data} {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
        if (png != nullptr) png_destroy_read_struct(&png, &info, nullptr);
    }
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto& source = *static_cast<Source*>(png_get_error_ptr(png));
    std::snprintf(source.message, sizeof source.message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_from_memory(png_structp png, png_bytep out, size_t length) {
    auto& source = *static_cast<Source*>(png_get_io_ptr(png));
    if (length > source.data.size() - source.at) png_error(png, "the file is truncated");
    std::copy_n(source.data.begin() + static_cast<std::ptrdiff_t>(source.at), length, out);
    source.at += length;
}

struct Layout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int channels = 0;  // after the transformations
    int passes = 0;
};

bool read_header(Reader& r, Layout& layout) {
    if (setjmp(png_jmpbuf(r.png)) != 0) return false;
    png_set_read_fn(r.png, &r.source, read_from_memory);
    png_set_user_limits(r.png, kMaxSide, kMaxSide);
    // Text, colour profiles and the like are never used: not even inflated.
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(r.png, r.info);

    layout.width = png_get_image_width(r.png, r.info);
    layout.height = png_get_image_height(r.png, r.info);
    layout.bit_depth = png_get_bit_depth(r.png, r.info);
    const int colour_type = png_get_color_type(r.png, r.info);
    const bool transparency = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    const bool colour = (colour_type & PNG_COLOR_MASK_COLOR) != 0;
    const bool alpha = (colour_type & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    layout.channels = (colour ? 3 : 1) + (alpha ? 1 : 0);

    if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (!colour && layout.bit_depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (transparency) png_set_tRNS_to_alpha(r.png);
    if (layout.bit_depth == 16) png_set_strip_16(r.png);  // keeps the high byte
    layout.passes = png_set_interlace_handling(r.png);
    return true;
}

// libpng holds the current and the previous row, at up to 16 bits a sample
// before the reduction to 8.
AllocationEstimate libpng_estimate(const Layout& layout) {
    AllocationEstimate estimate;
    estimate.add(1, kLibraryFixedBytes);
    const std::uint64_t sample_bytes = layout.bit_depth == 16 ? 2 : 1;
    estimate.add(2, std::uint64_t{layout.width} * sample_bytes * static_cast<std::uint64_t>(layout.channels));
    return estimate;
}

bool read_pixels(Reader& r, const Layout& layout, Image& image) {
    if (setjmp(png_jmpbuf(r.png)) != 0) return false;
    png_read_update_info(r.png, r.info);
    if (png_get_channels(r.png, r.info) != layout.channels ||
        png_get_rowbytes(r.png, r.info) != image.row_bytes()) {
        png_error(r.png, "unexpected row layout after the transformations");
    }
    for (int pass = 0; pass < layout.passes; ++pass) {
        for (png_uint_32 y = 0; y < layout.height; ++y) {
            png_read_row(r.png, image.pixels.get() + std::size_t{y} * image.row_bytes(), nullptr);
        }
    }
    return true;
}

core::Error png_failure(const char* reason) {
    return core::make_error(std::string("PNG data could not be decoded: ") + reason);
}

}  // namespace

core::Result<Image> decode_png(std::span<const std::uint8_t> data) {
    Reader r(data);
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r.source, on_error, on_warning);
    if (r.png == nullptr) return png_failure("the decoder could not be created");
    r.info = png_create_info_struct(r.png);
    if (r.info == nullptr) return png_failure("the decoder could not be created");

    Layout layout;
    if (!read_header(r, layout)) return png_failure(r.source.message);
    AllocationEstimate estimate = libpng_estimate(layout);
    estimate.add(std::uint64_t{layout.width} * layout.height, static_cast<std::uint64_t>(layout.channels));
    ZP_TRY_VOID(check_decode_limits("PNG", layout.width, layout.height, estimate));

    Image image = ZP_TRY(Image::allocate(layout.width, layout.height, layout.channels));
    if (!read_pixels(r, layout, image)) return png_failure(r.source.message);
    return image;
}

}  // namespace printing::logo
