// ICO: a directory of images of several sizes; the largest (then deepest)
// entry is decoded. An entry holds either a whole PNG file or a bitmap
// without its file header, twice as tall as the image (colours, then a
// one-bit transparency mask), read by the bitmap reader that BMP files use;
// the mask is applied after, unless the colours carry alpha of their own.

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "printing/logo/decode_dib.h"
#include "printing/logo/decode_formats.h"

namespace printing::logo {
namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;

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

// Whether 32-bit colours carry alpha of their own: not 0 everywhere.
bool own_alpha(const Dib& dib) {
    if (dib.bit_count != 32 || !dib.has_alpha()) return false;
    for (std::size_t at = 0; at + 4 <= dib.pixels.size(); at += 4) {
        if ((u32_at(dib.pixels, at) & dib.masks[3]) != 0) return true;
    }
    return false;
}

core::Result<Image> decode_bitmap_entry(std::span<const std::uint8_t> entry) {
    const Dib dib = ZP_TRY(parse_dib(entry, DibKind::Icon));
    Image image = ZP_TRY(decode_dib(dib, 4));
    const std::size_t mask_size = (std::size_t{dib.width} + 31) / 32 * 4 * dib.height;
    if (!own_alpha(dib) && dib.rest.size() >= mask_size) apply_mask(image, dib.rest.first(mask_size));
    return image;
}

}  // namespace

core::Result<Image> decode_ico(std::span<const std::uint8_t> data) {
    const Entry entry = ZP_TRY(best_entry(data));
    static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (entry.data.size() >= sizeof kPngSignature &&
        std::equal(std::begin(kPngSignature), std::end(kPngSignature), entry.data.begin())) {
        return decode_png(entry.data);
    }
    return decode_bitmap_entry(entry.data);
}

}  // namespace printing::logo
