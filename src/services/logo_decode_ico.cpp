// ICO: a directory of images of several sizes; the largest (then deepest)
// entry is decoded. An entry holds either a whole PNG file or a bitmap
// without its file header, twice as tall as the image (colours, then a
// one-bit transparency mask); the bitmap is given a file header and its
// true height and handed to the BMP decoder, and the mask applied after.

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "src/services/logo_decode_formats.h"

namespace printing::logo {
namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

std::uint32_t u16_at(std::span<const std::uint8_t> data, std::size_t at) {
    return std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8;
}

std::uint32_t u32_at(std::span<const std::uint8_t> data, std::size_t at) {
    return u16_at(data, at) | u16_at(data, at + 2) << 16;
}

void append_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    append_u16(out, value & 0xffff);
    append_u16(out, value >> 16);
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) out.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

core::Error ico_error(const std::string& reason) {
    return core::make_error("ICO data could not be decoded: " + reason);
}

struct Entry {
    std::uint32_t area = 0;
    std::uint32_t bit_count = 0;
    std::span<const std::uint8_t> data;
};

core::Result<Entry> best_entry(std::span<const std::uint8_t> file) {
    if (file.size() < kDirectorySize) return ico_error("the directory is truncated");
    const std::uint32_t count = u16_at(file, 4);
    if (count == 0) return ico_error("the directory holds no image");
    if (file.size() < kDirectorySize + count * kEntrySize) return ico_error("the directory is truncated");

    Entry best;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = kDirectorySize + i * kEntrySize;
        // A stored size of 0 means 256.
        const std::uint32_t width = file[at] == 0 ? 256 : file[at];
        const std::uint32_t height = file[at + 1] == 0 ? 256 : file[at + 1];
        const std::uint32_t bit_count = u16_at(file, at + 6);
        const std::uint64_t size = u32_at(file, at + 8);
        const std::uint64_t offset = u32_at(file, at + 12);
        if (size == 0 || offset + size > file.size()) continue;  // points outside the file
        const Entry candidate{width * height, bit_count, file.subspan(offset, size)};
        if (best.data.empty() || candidate.area > best.area ||
            (candidate.area == best.area && candidate.bit_count > best.bit_count)) {
            best = candidate;
        }
    }
    if (best.data.empty()) return ico_error("no entry lies inside the file");
    return best;
}

// Clears the alpha of every pixel that the mask marks transparent. Mask rows
// are bottom-up, one bit per pixel from bit 7, padded to four bytes.
void apply_mask(Image& image, std::span<const std::uint8_t> mask) {
    const std::size_t stride = (std::size_t{image.width} + 31) / 32 * 4;
    for (std::uint32_t row = 0; row < image.height; ++row) {
        const std::uint8_t* bits = mask.data() + std::size_t{image.height - 1 - row} * stride;
        std::uint8_t* pixel = image.pixels.get() + row * image.row_bytes();
        for (std::uint32_t x = 0; x < image.width; ++x, pixel += 4) {
            if ((bits[x / 8] >> (7 - x % 8)) & 1) pixel[3] = 0;
        }
    }
}

bool any_alpha(std::span<const std::uint8_t> bgra_rows) {
    for (std::size_t i = 3; i < bgra_rows.size(); i += 4) {
        if (bgra_rows[i] != 0) return true;
    }
    return false;
}

core::Result<Image> decode_bitmap_entry(std::span<const std::uint8_t> entry) {
    if (entry.size() < 40) return ico_error("the bitmap header is truncated");
    const std::uint32_t header_size = u32_at(entry, 0);
    if (header_size != 40 && header_size != 56 && header_size != 108 && header_size != 124) {
        return ico_error("unsupported bitmap header of " + std::to_string(header_size) + " bytes");
    }
    const auto width = static_cast<std::int32_t>(u32_at(entry, 4));
    const auto double_height = static_cast<std::int32_t>(u32_at(entry, 8));
    const std::uint32_t bit_count = u16_at(entry, 14);
    const std::uint32_t compression = u32_at(entry, 16);
    const std::uint32_t colours_used = u32_at(entry, 32);
    if (width <= 0 || double_height < 2) return ico_error("the bitmap has no pixels");
    const auto height = static_cast<std::uint32_t>(double_height / 2);
    if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24 &&
        bit_count != 32) {
        return ico_error("unsupported bitmap depth of " + std::to_string(bit_count) + " bits");
    }
    if (compression != kBiRgb && compression != kBiBitfields) {
        return ico_error("unsupported bitmap compression");
    }
    ZP_TRY_VOID(check_decode_allocation("ICO", static_cast<std::uint64_t>(width), height, 8));

    const std::size_t masks_size = compression == kBiBitfields && header_size == 40 ? 12 : 0;
    const std::size_t palette_entries =
        bit_count <= 8 ? (colours_used != 0 ? colours_used : 1u << bit_count) : 0;
    if (palette_entries > 256) return ico_error("the bitmap palette is too large");
    // Pixels with more than 8 bits may still be preceded by an optional palette.
    const std::size_t palette_size = (bit_count <= 8 ? palette_entries : colours_used) * std::size_t{4};
    const std::size_t colour_stride = (std::size_t(width) * bit_count + 31) / 32 * 4;
    const std::size_t colour_size = colour_stride * height;
    const std::size_t pixels_at = header_size + masks_size + palette_size;
    if (entry.size() < pixels_at + colour_size) return ico_error("the bitmap is truncated");

    // File header, entry header with the true height, masks, palette (only
    // for paletted pixels, which is all the BMP decoder expects), pixels.
    const std::size_t kept_palette = bit_count <= 8 ? palette_size : 0;
    const std::size_t offset = kFileHeaderSize + header_size + masks_size + kept_palette;
    std::vector<std::uint8_t> file;
    file.reserve(offset + colour_size);
    append_u16(file, 0x4d42);  // "BM"
    append_u32(file, static_cast<std::uint32_t>(offset + colour_size));
    append_u32(file, 0);  // reserved
    append_u32(file, static_cast<std::uint32_t>(offset));
    file.insert(file.end(), entry.begin(),
                entry.begin() + static_cast<std::ptrdiff_t>(header_size + masks_size + kept_palette));
    file.insert(file.end(), entry.begin() + static_cast<std::ptrdiff_t>(pixels_at),
                entry.begin() + static_cast<std::ptrdiff_t>(pixels_at + colour_size));
    put_u32(file, kFileHeaderSize + 8, height);
    put_u32(file, kFileHeaderSize + 20, 0);  // image size: recomputed by the decoder

    Image image = ZP_TRY(decode_bmp_rgba(file));
    const bool own_alpha =
        bit_count == 32 && compression == kBiRgb && any_alpha(entry.subspan(pixels_at, colour_size));
    const std::size_t mask_size = (std::size_t(width) + 31) / 32 * 4 * height;
    if (!own_alpha && entry.size() >= pixels_at + colour_size + mask_size) {
        apply_mask(image, entry.subspan(pixels_at + colour_size, mask_size));
    }
    return image;
}

}  // namespace

core::Result<Image> decode_ico(std::span<const std::uint8_t> data) {
    const Entry entry = ZP_TRY(best_entry(data));
    static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (entry.data.size() >= sizeof kPngSignature &&
        std::equal(std::begin(kPngSignature), std::end(kPngSignature), entry.data.begin())) {
        return decode_with_stb(entry.data, StbFormat::kPng);
    }
    return decode_bitmap_entry(entry.data);
}

}  // namespace printing::logo
