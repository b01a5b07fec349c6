// BMP: a 14-byte file header ("BM", sizes, the offset of the pixels), then a
// device-independent bitmap.

#include "printing/logo/decode_dib.h"
#include "printing/logo/decode_formats.h"

namespace printing::logo {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kPixelsOffsetAt = 10;

}  // namespace

core::Result<Image> decode_bmp(std::span<const std::uint8_t> data) {
    if (data.size() < kFileHeaderSize) {
        return core::make_error("BMP data could not be decoded: the file header is truncated");
    }
    const std::uint64_t pixels_offset =
        std::uint64_t{data[kPixelsOffsetAt]} | std::uint64_t{data[kPixelsOffsetAt + 1]} << 8 |
        std::uint64_t{data[kPixelsOffsetAt + 2]} << 16 | std::uint64_t{data[kPixelsOffsetAt + 3]} << 24;
    // An offset inside the file header is caught as one inside the bitmap's.
    const std::size_t pixels_at =
        pixels_offset < kFileHeaderSize ? 0 : static_cast<std::size_t>(pixels_offset - kFileHeaderSize);
    const Dib dib = ZP_TRY(parse_dib(data.subspan(kFileHeaderSize), DibKind::File, pixels_at));
    return decode_dib(dib, dib.has_alpha() ? 4 : 3);
}

}  // namespace printing::logo
