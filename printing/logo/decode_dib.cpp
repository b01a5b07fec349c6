/*
 * Turns a device-independent bitmap into an Image in two stages. parse_dib reads the header, the
 * colour masks (read_masks) and the palette (read_palette) into a Dib, checking each offset
 * against the data. It records the row stride and spans over the rows and over what follows them;
 * those spans point into the caller's data, which must outlive the Dib. decode_dib checks the size
 * limits, allocates the image and has a RowDecoder convert each stored row, turning bottom-up
 * order into top-down. Field widens the masked channels of 16- and 32-bit pixels to 8 bits.
 */
#include "printing/logo/decode_dib.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "printing/logo/decode_limit.h"

namespace printing::logo {
namespace {

// Accepted only for a BMP file (see known_header_size); an icon's bitmap needs one of the larger
// headers.
constexpr std::uint32_t kCoreHeaderSize = 12;  // 16-bit sizes, three-byte palette entries
constexpr std::uint32_t kInfoHeaderSize = 40;
// The 56-, 108- and 124-byte headers keep all four masks here, right after the 40-byte fields.
constexpr std::size_t kInfoMasksAt = 40;  // inside the larger headers
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
// An index of at most 8 bits reaches 256 entries; a longer palette is cut for a file and refused
// for an icon.
constexpr std::size_t kMaxPaletteEntries = 256;

// Reads the field as two's complement: 0xFFFFFF9C gives -100, and a negative height is what marks
// top-down rows.
std::int64_t signed_at(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<std::int32_t>(u32_at(data, at));
}

core::Error dib_error(const Dib& dib, const std::string& reason) {
    return core::make_error(std::string(dib.format) + " data could not be decoded: " + reason);
}

bool known_header_size(std::uint32_t size, DibKind kind) {
    return (size == kCoreHeaderSize && kind == DibKind::File) || size == kInfoHeaderSize || size == 56 ||
           size == 108 || size == 124;
}

bool known_bit_count(std::uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Masks of at most 8 contiguous bits each, red, green and blue present and
// distinct.
bool usable_masks(const std::array<std::uint32_t, 4>& masks) {
    // Shifting a mask down to bit 0 and testing field & (field + 1) finds gaps: 0x7c00 gives 0x1f,
    // and 0x1f & 0x20 is 0, so it passes; 0x0500 gives 0x5, and 0x5 & 0x6 is 4, so it fails. The
    // 8-bit cap keeps every field inside Field's 256-entry table.
    for (const std::uint32_t mask : masks) {
        const std::uint32_t field = mask == 0 ? 0 : mask >> std::countr_zero(mask);
        if (std::popcount(mask) > 8 || (field & (field + 1)) != 0) return false;
    }
    // A zero alpha mask passes the loop, so alpha may be absent. This test refuses all three
    // colour masks being equal, but not just two of them.
    return masks[0] != 0 && masks[1] != 0 && masks[2] != 0 && !(masks[0] == masks[1] && masks[1] == masks[2]);
}

core::Result<void> read_masks(std::span<const std::uint8_t> data, std::uint32_t header_size,
                              std::uint32_t compression, std::size_t& header_end, Dib& dib) {
    // Depths of 1 to 24 bits take no masks and accept only uncompressed rows.
    if (dib.bit_count != 16 && dib.bit_count != 32) {
        if (compression != kBiRgb) return dib_error(dib, "unsupported bitmap compression");
        return core::success();
    }
    if (compression == kBiRgb) {
        // Uncompressed 16 bits means 5-5-5 with no alpha; 32 bits means 8-8-8 with the top byte as
        // alpha, which decode_dib treats as opaque if every alpha byte is 0.
        dib.masks = dib.bit_count == 16 ? std::array<std::uint32_t, 4>{0x7c00, 0x03e0, 0x001f, 0}
                                        : std::array<std::uint32_t, 4>{0xff0000, 0xff00, 0xff, 0xff000000};
        return core::success();
    }
    // Bit fields: after a 40-byte header three masks follow it; the larger
    // headers hold all four.
    const std::size_t masks_at = header_size == kInfoHeaderSize ? header_size : kInfoMasksAt;
    const std::size_t mask_count = header_size == kInfoHeaderSize ? 3 : 4;
    // After a 40-byte header the three masks follow it, so header_end moves past them and the
    // palette is read from there.
    if (header_size == kInfoHeaderSize) header_end += 12;
    // Only the 40-byte case can fail here: parse_dib has already checked that the data holds a
    // larger header, masks included.
    if (data.size() < header_end) return dib_error(dib, "the bitmap header is truncated");
    for (std::size_t i = 0; i < mask_count; ++i) dib.masks[i] = u32_at(data, masks_at + 4 * i);
    if (!usable_masks(dib.masks)) return dib_error(dib, "the bitmap's colour masks are not usable");
    return core::success();
}

// The palette's room: a file's palette fills the gap before the pixels, an
// icon's has the header's count of colours (all that its depth can index when
// 0), and precedes the pixels also for depths that use none.
core::Result<std::size_t> read_palette(std::span<const std::uint8_t> data, DibKind kind,
                                       std::size_t header_end, std::size_t pixels_at,
                                       std::uint32_t colours_used, Dib& dib) {
    // For a file the gap runs from the header's end to pixels_at, both counted from the start of
    // the DIB; an offset inside the header is refused rather than wrapped.
    if (kind == DibKind::File) {
        if (pixels_at < header_end) return dib_error(dib, "the pixel offset points into the header");
        if (dib.bit_count <= 8) {
            // Example: an 8-bit BMP whose pixels lie 1078 bytes into the file has pixels_at 1064
            // and a 40-byte header, so (1064 - 40) / 4 gives 256 entries; a larger gap is cut to
            // 256.
            const std::size_t entries =
                std::min((pixels_at - header_end) / dib.palette_entry_size, kMaxPaletteEntries);
            if (entries == 0) return dib_error(dib, "the bitmap has no palette");
            if (data.size() < header_end + entries * dib.palette_entry_size) {
                return dib_error(dib, "the bitmap is truncated");
            }
            dib.palette = data.subspan(header_end, entries * dib.palette_entry_size);
        }
        // Rows start at the file's offset whatever the palette's size; at depths above 8 the gap
        // is skipped unread.
        return pixels_at;
    }
    // Above 8 bits an icon's colours_used entries are skipped before the rows but not kept, and 0
    // skips nothing.
    const std::size_t entries =
        dib.bit_count <= 8 && colours_used == 0 ? std::size_t{1} << dib.bit_count : std::size_t{colours_used};
    if (dib.bit_count <= 8 && entries > kMaxPaletteEntries)
        return dib_error(dib, "the bitmap palette is too large");
    // In 64 bits because colours_used can reach 2^32 - 1. The subtraction below cannot wrap, since
    // parse_dib and read_masks keep header_end within the data.
    const std::uint64_t palette_bytes = std::uint64_t{entries} * 4;
    if (data.size() - header_end < palette_bytes) return dib_error(dib, "the bitmap is truncated");
    if (dib.bit_count <= 8) dib.palette = data.subspan(header_end, entries * 4);
    // The sum fits in size_t, being at most data.size().
    return header_end + static_cast<std::size_t>(palette_bytes);
}

// A mask's field widened to 8 bits by repeating its bits (5 bits abcde give
// abcdeabc), so that 0 and the field's largest value give 0 and 255. Fields
// have at most 8 bits, so a table of 256 holds every value.
class Field {
public:
    // shift_ moves the field down to bit 0. A zero mask gets shift 0 and an all-zero table, so
    // every value reads as 0.
    explicit Field(std::uint32_t mask)
        : mask_(mask), shift_(mask == 0 ? 0 : static_cast<unsigned>(std::countr_zero(mask))) {
        const auto bits = static_cast<unsigned>(std::popcount(mask));
        if (bits == 0) return;
        for (std::uint32_t field = 0; field < (1u << bits); ++field) {
            std::uint32_t wide = 0;
            unsigned filled = 0;
            // For a 5-bit field abcde the loop builds abcdeabcde (filled reaches 10) and the shift
            // drops the low 2 bits, giving abcdeabc. A 1-bit field repeats eight times, so 1 gives
            // 255; an 8-bit field is copied as is.
            for (; filled < 8; filled += bits) wide = wide << bits | field;
            widened_[field] = static_cast<std::uint8_t>(wide >> (filled - 8));
        }
    }

    // Example: with mask 0x03e0 the value 0x7fff gives 0x03e0 >> 5 = 31, which widens to 255.
    std::uint8_t operator()(std::uint32_t value) const { return widened_[(value & mask_) >> shift_]; }

private:
    std::uint32_t mask_;
    unsigned shift_;
    std::array<std::uint8_t, 256> widened_{};
};

// Calls pixel(x, out) for each pixel of a row, which writes the colour and
// returns the alpha; tells whether any alpha was not 0.
template <std::size_t kChannels, typename Pixel>
bool each_pixel(std::uint32_t width, std::uint8_t* out, Pixel pixel) {
    bool any_alpha = false;
    for (std::uint32_t x = 0; x < width; ++x, out += kChannels) {
        const std::uint8_t alpha = pixel(x, out);
        // With three channels the alpha is only counted, never written.
        if constexpr (kChannels == 4) out[3] = alpha;
        any_alpha |= alpha != 0;
    }
    return any_alpha;
}

// Converts one stored row per call into the output row. It holds a reference to the Dib, so it
// must not outlive it, and copies the palette up front into a 256-entry RGB table so each index is
// one lookup; read_palette never leaves more than 256 entries.
class RowDecoder {
public:
    RowDecoder(const Dib& dib, int channels)
        : dib_(dib),
          channels_(static_cast<std::size_t>(channels)),
          fields_{Field(dib.masks[0]), Field(dib.masks[1]), Field(dib.masks[2]), Field(dib.masks[3])} {
        // Indices past the palette stay black.
        const std::size_t entries = dib.palette.size() / dib.palette_entry_size;
        for (std::size_t i = 0; i < entries; ++i) {
            const std::uint8_t* entry = dib.palette.data() + i * dib.palette_entry_size;
            // Entries are stored blue, green, red, and the fourth byte of a 4-byte entry is
            // ignored.
            palette_[i] = {entry[2], entry[1], entry[0]};
        }
    }

    // Decodes one stored row; tells whether any alpha sample was not 0.
    bool decode(const std::uint8_t* in, std::uint8_t* out) const {
        // The channel count picks a template instance once per row, so the per-pixel loop carries
        // no channel test.
        return channels_ == 4 ? decode_as<4>(in, out) : decode_as<3>(in, out);
    }

private:
    template <std::size_t kChannels>
    bool decode_as(const std::uint8_t* in, std::uint8_t* out) const {
        // parse_dib admits only 1, 4, 8, 16, 24 and 32 bits, so the default case is the 32-bit
        // one.
        switch (dib_.bit_count) {
            case 1:
                return indexed<kChannels, 1>(in, out);
            case 4:
                return indexed<kChannels, 4>(in, out);
            case 8:
                return indexed<kChannels, 8>(in, out);
            case 24:
                return each_pixel<kChannels>(dib_.width, out, [in](std::uint32_t x, std::uint8_t* rgb) {
                    const std::uint8_t* bgr = in + std::size_t{x} * 3;
                    rgb[0] = bgr[2];
                    rgb[1] = bgr[1];
                    rgb[2] = bgr[0];
                    return std::uint8_t{255};
                });
            case 16:
                return masked<kChannels>(
                    out, [in](std::uint32_t x) { return in[2 * x] | std::uint32_t{in[2 * x + 1]} << 8; });
            default:
                return masked<kChannels>(out, [in](std::uint32_t x) {
                    const std::uint8_t* bytes = in + std::size_t{x} * 4;
                    return bytes[0] | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
                           std::uint32_t{bytes[3]} << 24;
                });
        }
    }

    // Palette indices packed from the high bit of each byte.
    template <std::size_t kChannels, unsigned kBits>
    bool indexed(const std::uint8_t* in, std::uint8_t* out) const {
        return each_pixel<kChannels>(dib_.width, out, [this, in](std::uint32_t x, std::uint8_t* rgb) {
            const std::size_t bit = std::size_t{x} * kBits;
            // Example with kBits 4: pixel 2 starts at bit 8, so byte 1 shifted right by 8 - 4 - 0
            // = 4 gives its high nibble; pixel 3 starts at bit 12, shift 0, giving the low nibble.
            const unsigned index = (in[bit / 8] >> (8 - kBits - bit % 8)) & ((1u << kBits) - 1);
            std::memcpy(rgb, palette_[index].data(), 3);
            return std::uint8_t{255};
        });
    }

    template <std::size_t kChannels, typename Value>
    bool masked(std::uint8_t* out, Value value_at) const {
        // Read once per row; without an alpha mask each pixel reports 255.
        const bool alpha = dib_.has_alpha();
        return each_pixel<kChannels>(dib_.width, out, [&](std::uint32_t x, std::uint8_t* rgb) {
            const std::uint32_t value = value_at(x);
            rgb[0] = fields_[0](value);
            rgb[1] = fields_[1](value);
            rgb[2] = fields_[2](value);
            return alpha ? fields_[3](value) : std::uint8_t{255};
        });
    }

    const Dib& dib_;
    std::size_t channels_;
    std::array<Field, 4> fields_;
    std::array<std::array<std::uint8_t, 3>, kMaxPaletteEntries> palette_{};
};

}  // namespace

core::Result<Dib> parse_dib(std::span<const std::uint8_t> data, DibKind kind, std::size_t pixels_at) {
    Dib dib;
    dib.format = kind == DibKind::File ? "BMP" : "ICO";
    // Four bytes are needed to learn the header's size, and the whole header before any field is
    // read.
    if (data.size() < 4) return dib_error(dib, "the bitmap header is truncated");
    const std::uint32_t header_size = u32_at(data, 0);
    if (!known_header_size(header_size, kind)) {
        return dib_error(dib, "unsupported bitmap header of " + std::to_string(header_size) + " bytes");
    }
    if (data.size() < header_size) return dib_error(dib, "the bitmap header is truncated");

    const bool core_header = header_size == kCoreHeaderSize;
    // Signed in the larger headers (a negative height puts the rows top-down).
    const std::int64_t width = core_header ? std::int64_t{u16_at(data, 4)} : signed_at(data, 4);
    std::int64_t height = core_header ? std::int64_t{u16_at(data, 6)} : signed_at(data, 8);
    const std::uint32_t planes = u16_at(data, core_header ? 8 : 12);
    dib.bit_count = u16_at(data, core_header ? 10 : 14);
    const std::uint32_t compression = core_header ? kBiRgb : u32_at(data, 16);
    const std::uint32_t colours_used = core_header ? 0 : u32_at(data, 32);
    dib.palette_entry_size = core_header ? 3 : 4;
    // An icon height of 64 gives 32 rows; a height below 2, negative ones included, becomes 0 and
    // is refused below as having no pixels.
    if (kind == DibKind::Icon) {
        // Colours, then the mask, each of the image's height; bottom-up only.
        height = height < 2 ? 0 : height / 2;
    } else if (height < 0) {
        dib.top_down = true;
        height = -height;
    }
    if (width <= 0 || height <= 0) return dib_error(dib, "the bitmap has no pixels");
    // Both values are positive and read from at most 32 bits, so they fit the unsigned fields.
    dib.width = static_cast<std::uint32_t>(width);
    dib.height = static_cast<std::uint32_t>(height);
    if (planes != 1) return dib_error(dib, "unsupported bitmap of " + std::to_string(planes) + " planes");
    if (!known_bit_count(dib.bit_count)) {
        return dib_error(dib, "unsupported bitmap depth of " + std::to_string(dib.bit_count) + " bits");
    }
    // Bit fields pass here at every depth; read_masks then refuses them below 16 bits.
    if (compression != kBiRgb && compression != kBiBitfields) {
        return dib_error(dib, "unsupported bitmap compression");
    }

    // read_masks may move header_end past three trailing masks and read_palette starts where it
    // ends, so the two calls must keep this order.
    std::size_t header_end = header_size;
    ZP_TRY_VOID(read_masks(data, header_size, compression, header_end, dib));
    const std::size_t rows_at = ZP_TRY(read_palette(data, kind, header_end, pixels_at, colours_used, dib));

    // Rows are padded to four bytes, but the last one stored needs only its
    // pixels: some writers leave its padding out.
    const std::uint64_t row_pixel_bytes = (std::uint64_t{dib.width} * dib.bit_count + 7) / 8;
    // Example: a 24-bit row 3 pixels wide needs (72 + 7) / 8 = 9 bytes and is padded to a stride
    // of 12; with 2 rows, rows_size is 24 and needed is 21.
    const std::uint64_t stride = (row_pixel_bytes + 3) / 4 * 4;
    const std::uint64_t rows_size = stride * dib.height;  // below 2^31 * 32 / 8 * 2^31: no overflow
    const std::uint64_t needed = rows_size - (stride - row_pixel_bytes);
    // rows_at is tested first so the subtraction cannot wrap, since a file's pixel offset can lie
    // past the data's end.
    if (rows_at > data.size() || data.size() - rows_at < needed) {
        return dib_error(dib, "the bitmap is truncated");
    }
    // At most rows_size bytes become pixels, so a trailing mask lands in rest; when the last row's
    // padding is missing, rest is empty.
    const std::size_t stored =
        static_cast<std::size_t>(std::min<std::uint64_t>(rows_size, data.size() - rows_at));
    dib.stride = static_cast<std::size_t>(stride);
    dib.pixels = data.subspan(rows_at, stored);
    dib.rest = data.subspan(rows_at + stored);
    return dib;
}

core::Result<Image> decode_dib(const Dib& dib, int channels) {
    // The output's width × height × channels bytes are counted and checked before Image::allocate,
    // so an oversized header fails without allocating.
    AllocationEstimate estimate;
    estimate.add(std::uint64_t{dib.width} * dib.height, static_cast<std::uint64_t>(channels));
    ZP_TRY_VOID(check_decode_limits(dib.format, dib.width, dib.height, estimate));
    Image image = ZP_TRY(Image::allocate(dib.width, dib.height, channels));

    const RowDecoder rows(dib, channels);
    bool any_alpha = false;
    for (std::uint32_t y = 0; y < dib.height; ++y) {
        // Unless the rows are top-down, output row y comes from stored row height - 1 - y, so the
        // first stored row ends at the bottom.
        const std::uint32_t stored = dib.top_down ? y : dib.height - 1 - y;
        any_alpha |= rows.decode(dib.pixels.data() + std::size_t{stored} * dib.stride,
                                 image.pixels.get() + std::size_t{y} * image.row_bytes());
    }
    if (channels == 4 && dib.has_alpha() && !any_alpha) {
        // i starts at 3 and steps by 4, touching only the alpha byte of each RGBA pixel.
        for (std::size_t i = 3; i < image.size_bytes(); i += 4) image.pixels[i] = 255;
    }
    return image;
}

}  // namespace printing::logo
