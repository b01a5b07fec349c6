/*
 * Builds image files byte by byte for the decoder tests, without an image library: PNG (8-bit,
 * 16-bit, palette), BMP, lossless and animated WebP, GIF and ICO. Each encoder turns a Pixels
 * value, rows of interleaved 8-bit samples with 1 to 4 channels, into a complete file. They share
 * small writers: integers in big or little endian, PNG chunks with their CRC, a zlib stream of
 * stored blocks, RIFF chunks, a writer that fills bits from the low end, and 9-bit LZW. Nothing is
 * compressed, and helpers also build headers alone or hand-made BMP layouts.
 */
#include "tests/unit/printing/logo/image_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>

namespace logo_test {
namespace {

// Most significant byte first, as PNG stores lengths, sizes and CRCs.
void put_be32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Low byte first; only the low 16 bits of value are written.
void put_le16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Three bytes, low first, for WebP's 24-bit fields.
void put_le24(Bytes& out, std::uint32_t value) {
    put_le16(out, value & 0xffff);
    out.push_back(static_cast<std::uint8_t>(value >> 16));
}

void put_le32(Bytes& out, std::uint32_t value) {
    put_le16(out, value & 0xffff);
    put_le16(out, value >> 16);
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A byte at a time through a table, so that images of millions of pixels
// are written quickly.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    // Built once, on first use: each entry is the CRC of one byte, computed bit by bit with the
    // reflected CRC-32 polynomial 0xedb88320. 0u - (crc & 1) is all ones when the low bit is set
    // and zero when it is not, so the polynomial is XORed in only then.
    static const std::array<std::uint32_t, 256> kTable = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            std::uint32_t crc = byte;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
            table[byte] = crc;
        }
        return table;
    }();
    // Starting from all ones and inverting at the end is how the CRC-32 used by PNG is defined.
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ kTable[(crc ^ data[i]) & 0xff];
    return ~crc;
}

void png_chunk(Bytes& out, const char type[5], const Bytes& payload) {
    put_be32(out, static_cast<std::uint32_t>(payload.size()));
    // The CRC covers type and payload but not the length, so start marks where the type begins.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    append(out, payload);
    put_be32(out, crc32(out.data() + start, out.size() - start));
}

// zlib stream of stored deflate blocks.
Bytes zlib_stored(const Bytes& raw) {
    // A zlib header whose 16-bit value, 0x7801 = 30721 = 31 × 991, passes zlib's check that it is
    // a multiple of 31.
    Bytes out = {0x78, 0x01};
    std::size_t at = 0;
    // A do-while, so an empty input still gets one final stored block of length 0.
    do {
        // A stored block holds at most 65535 bytes: 150000 bytes become blocks of 65535, 65535 and
        // 18930, and only the last is flagged final.
        const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0);
        put_le16(out, static_cast<std::uint32_t>(length));
        // The length is followed by its ones' complement, which decoders check against it.
        put_le16(out, static_cast<std::uint32_t>(~length & 0xffff));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    // Adler-32, reduced every 5552 bytes: as many as keep the sums in 32 bits.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::size_t start = 0; start < raw.size(); start += 5552) {
        const std::size_t end = std::min<std::size_t>(raw.size(), start + 5552);
        for (std::size_t i = start; i < end; ++i) {
            a += raw[i];
            b += a;
        }
        // 65521 is the Adler-32 modulus; reducing once per slice instead of per byte keeps the
        // loop cheap.
        a %= 65521;
        b %= 65521;
    }
    // Adler-32 comes after the deflate data, big-endian, with b in the high half.
    put_be32(out, b << 16 | a);
    return out;
}

// Signature, header, extra chunks, image data of rows (filter 0), end.
Bytes png_file(std::uint32_t width, std::uint32_t height, int bit_depth, int colour_type,
               std::size_t row_bytes, const std::uint8_t* rows,
               const std::vector<std::pair<const char*, Bytes>>& extra = {}) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    put_be32(header, width);
    put_be32(header, height);
    // Compression, filter method and interlace are all 0, so rows are stored in plain order.
    header.insert(header.end(),
                  {static_cast<std::uint8_t>(bit_depth), static_cast<std::uint8_t>(colour_type), 0, 0, 0});
    png_chunk(out, "IHDR", header);
    for (const auto& [type, payload] : extra) png_chunk(out, type, payload);
    Bytes raw;
    // Each row gets one extra leading byte for its filter type, always 0.
    raw.reserve((row_bytes + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rows + y * row_bytes, rows + (y + 1) * row_bytes);
    }
    png_chunk(out, "IDAT", zlib_stored(raw));
    png_chunk(out, "IEND", {});
    return out;
}

// Four-byte type, little-endian payload size, payload, and one pad byte when the size is odd; the
// size field does not count the pad.
Bytes riff_chunk(const char type[5], const Bytes& payload) {
    Bytes out(type, type + 4);
    put_le32(out, static_cast<std::uint32_t>(payload.size()));
    append(out, payload);
    if (payload.size() % 2 != 0) out.push_back(0);
    return out;
}

Bytes riff_webp(const Bytes& chunks) {
    Bytes out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts the four bytes of "WEBP" plus the chunks, but not the first 8 bytes of
    // the file.
    put_le32(out, static_cast<std::uint32_t>(chunks.size() + 4));
    out.insert(out.end(), {'W', 'E', 'B', 'P'});
    append(out, chunks);
    return out;
}

// Bits packed from the low bit of each byte, as lossless WebP reads them.
class LowBitsFirst {
public:
    void put(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            // Bit i of value goes to position filled_ of the current byte, so the first bit put
            // becomes the lowest bit.
            byte_ = static_cast<std::uint8_t>(byte_ | ((value >> i) & 1u) << filled_);
            if (++filled_ == 8) {
                out_.push_back(byte_);
                byte_ = 0;
                filled_ = 0;
            }
        }
    }
    Bytes finish() {
        // A partly filled last byte is flushed with its unused high bits at zero.
        if (filled_ != 0) out_.push_back(byte_);
        return std::move(out_);
    }

private:
    Bytes out_;
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

// Reverses the bit order: 0x01 becomes 0x80, and 0x0b (00001011) becomes 0xd0 (11010000).
std::uint32_t reversed_byte(std::uint8_t value) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < 8; ++i) reversed |= ((value >> i) & 1u) << (7 - i);
    return reversed;
}

// LZW codes of 9 bits, packed from the low bit, with a clear code often
// enough that the code width never grows.
Bytes gif_lzw(const Bytes& indices) {
    // With 8-bit indices, 256 is the clear code and 257 the end code, so new table entries start
    // at 258; 200 codes after each clear keep the table well below 512, where the codes would grow
    // to 10 bits.
    constexpr std::uint32_t kClear = 256;
    constexpr std::uint32_t kEnd = 257;
    constexpr std::size_t kCodesPerClear = 200;
    Bytes packed;
    std::uint32_t buffer = 0;
    int bits = 0;
    const auto emit = [&](std::uint32_t code) {
        // buffer holds at most 7 leftover bits plus 9 new ones, so 32 bits are always enough.
        buffer |= code << bits;
        bits += 9;
        while (bits >= 8) {
            packed.push_back(static_cast<std::uint8_t>(buffer));
            buffer >>= 8;
            bits -= 8;
        }
    };
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i % kCodesPerClear == 0) emit(kClear);
        emit(indices[i]);
    }
    emit(kEnd);
    if (bits > 0) packed.push_back(static_cast<std::uint8_t>(buffer));
    Bytes blocks;
    // The packed bytes go out in sub-blocks of at most 255, each preceded by its length.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, packed.size() - at);
        blocks.push_back(static_cast<std::uint8_t>(length));
        blocks.insert(blocks.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                      packed.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    // A zero-length sub-block ends the image data.
    blocks.push_back(0);
    return blocks;
}

// Bitmap rows, bottom-up: BGR, or BGRA for 4 channels, padded to four bytes.
Bytes bitmap_rows(const Pixels& pixels) {
    const bool alpha = pixels.channels == 4;
    // Each row is padded to a multiple of 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 =
    // 12 bytes, 9 of samples and 3 of padding.
    const std::size_t stride = (pixels.width * (alpha ? 32 : 24) + 31) / 32 * 4;
    Bytes rows;
    // row-- > 0 counts from height - 1 down to 0 without wrapping the unsigned counter, so the
    // bottom row is written first.
    for (std::uint32_t row = pixels.height; row-- > 0;) {
        Bytes line;
        for (std::uint32_t x = 0; x < pixels.width; ++x) {
            const std::uint8_t* p = pixels.data.data() + (std::size_t{row} * pixels.width + x) *
                                                             static_cast<std::size_t>(pixels.channels);
            // Blue, green, red: each pixel must have at least 3 channels.
            line.insert(line.end(), {p[2], p[1], p[0]});
            if (alpha) line.push_back(p[3]);
        }
        line.resize(stride, 0);
        append(rows, line);
    }
    return rows;
}

}  // namespace

// The channel count is the colour's size, so a 4-sample colour makes an RGBA image.
Pixels Pixels::filled(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> colour) {
    Pixels pixels{width, height, static_cast<int>(colour.size()), {}};
    pixels.data.reserve(std::size_t{width} * height * colour.size());
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
        pixels.data.insert(pixels.data.end(), colour.begin(), colour.end());
    }
    return pixels;
}

// There is no bounds check: x must be below width and y below height.
std::uint8_t* Pixels::at(std::uint32_t x, std::uint32_t y) {
    return data.data() + (std::size_t{y} * width + x) * static_cast<std::size_t>(channels);
}

void Pixels::set(std::uint32_t x, std::uint32_t y, std::vector<std::uint8_t> colour) {
    // A colour of the wrong size is reported as a test failure and leaves the image unchanged
    // instead of writing past the pixel.
    if (colour.size() != static_cast<std::size_t>(channels)) {
        ADD_FAILURE() << "a colour of " << colour.size() << " samples for an image of " << channels
                      << " channels";
        return;
    }
    std::copy(colour.begin(), colour.end(), at(x, y));
}

Bytes encode_png(const Pixels& pixels) {
    // PNG colour type by channel count: 1 grey, 2 grey with alpha, 3 RGB, 4 RGBA; index 0 is never
    // used.
    static constexpr int kColourType[] = {0, 0, 4, 2, 6};
    return png_file(pixels.width, pixels.height, 8, kColourType[pixels.channels],
                    std::size_t{pixels.width} * static_cast<std::size_t>(pixels.channels),
                    pixels.data.data());
}

Bytes encode_png_palette(std::uint32_t width, std::uint32_t height, const Bytes& indices,
                         const std::vector<std::uint8_t>& rgb_palette, const Bytes& palette_alpha) {
    std::vector<std::pair<const char*, Bytes>> extra = {
        {"PLTE", Bytes(rgb_palette.begin(), rgb_palette.end())}};
    if (!palette_alpha.empty()) extra.emplace_back("tRNS", palette_alpha);
    // Colour type 3 is indexed with one byte per pixel, so a row is width bytes; tRNS is added
    // only when alpha values are given.
    return png_file(width, height, 8, 3, width, indices.data(), extra);
}

Bytes encode_png16(std::uint32_t width, std::uint32_t height, int channels,
                   const std::vector<std::uint16_t>& samples) {
    static constexpr int kColourType[] = {0, 0, 4, 2, 6};
    Bytes rows;
    for (const std::uint16_t sample : samples) {
        // 16-bit samples are stored big-endian, high byte first.
        rows.push_back(static_cast<std::uint8_t>(sample >> 8));
        rows.push_back(static_cast<std::uint8_t>(sample));
    }
    // A row is width × channels samples of 2 bytes each.
    return png_file(width, height, 16, kColourType[channels],
                    std::size_t{width} * 2 * static_cast<std::size_t>(channels), rows.data());
}

Bytes encode_png_grey16(std::uint32_t width, std::uint32_t height,
                        const std::vector<std::uint16_t>& samples) {
    return encode_png16(width, height, 1, samples);
}

Bytes png_header_only(std::uint32_t width, std::uint32_t height, int colour_type) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    put_be32(header, width);
    put_be32(header, height);
    header.insert(header.end(), {8, static_cast<std::uint8_t>(colour_type), 0, 0, 0});
    png_chunk(out, "IHDR", header);
    // The image data holds a single filter byte, not the rows the header declares, so only the
    // header is complete.
    png_chunk(out, "IDAT", zlib_stored({0}));
    png_chunk(out, "IEND", {});
    return out;
}

Bytes bmp_file(const BmpLayout& layout) {
    Bytes info;
    put_le32(info, layout.header_size);
    // A 12-byte header is the old layout with 16-bit sizes and no compression field; every other
    // size writes the 40-byte fields first.
    if (layout.header_size == 12) {
        put_le16(info, static_cast<std::uint32_t>(layout.width));
        put_le16(info, static_cast<std::uint32_t>(layout.height));
        put_le16(info, 1);
        put_le16(info, layout.bit_count);
    } else {
        put_le32(info, static_cast<std::uint32_t>(layout.width));
        put_le32(info, static_cast<std::uint32_t>(layout.height));
        put_le16(info, 1);
        put_le16(info, layout.bit_count);
        put_le32(info, layout.compression);
        for (int i = 0; i < 5; ++i) put_le32(info, 0);  // image size .. important colours
        // After a 40-byte header, the given masks follow directly; larger headers hold exactly
        // four mask fields, zero where none are given.
        if (layout.header_size == 40) {
            for (const std::uint32_t mask : layout.masks) put_le32(info, mask);
        } else {
            for (std::size_t i = 0; i < 4; ++i) put_le32(info, i < layout.masks.size() ? layout.masks[i] : 0);
            // 40 bytes of basic fields plus four 4-byte masks make 56, and the rest is
            // zero-filled: 52 bytes for a 108-byte header, so header_size must be at least 56.
            info.resize(info.size() + (layout.header_size - 56), 0);  // colour space and the rest
        }
    }
    append(info, layout.palette);
    // The pixels start after the 14-byte file header and the info header with its palette.
    const std::uint32_t pixels_at = 14 + static_cast<std::uint32_t>(info.size());
    Bytes out = {'B', 'M'};
    // The file size is the pixel offset plus the row bytes.
    put_le32(out, pixels_at + static_cast<std::uint32_t>(layout.rows.size()));
    put_le32(out, 0);
    put_le32(out, pixels_at);
    append(out, info);
    append(out, layout.rows);
    return out;
}

Bytes encode_bmp(const Pixels& pixels) {
    const bool alpha = pixels.channels == 4;
    BmpLayout layout;
    // With alpha, a 108-byte header and bitfields compression (3) let the masks say where each
    // sample sits in a pixel, alpha in the top byte.
    layout.header_size = alpha ? 108 : 40;
    layout.width = static_cast<std::int32_t>(pixels.width);
    // A positive height means rows are stored bottom-up, which is the order bitmap_rows writes.
    layout.height = static_cast<std::int32_t>(pixels.height);
    layout.bit_count = alpha ? 32 : 24;
    if (alpha) {
        layout.compression = 3;
        layout.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
    }
    layout.rows = bitmap_rows(pixels);
    return bmp_file(layout);
}

Bytes encode_webp_lossless(const Pixels& pixels) {
    const bool alpha = pixels.channels == 4;
    LowBitsFirst bits;
    bits.put(0x2f, 8);  // signature
    // Width and height are stored minus one in 14 bits each, so 1 to 16384.
    bits.put(pixels.width - 1, 14);
    bits.put(pixels.height - 1, 14);
    bits.put(alpha ? 1 : 0, 1);
    bits.put(0, 3);  // version
    bits.put(0, 1);  // no transform
    bits.put(0, 1);  // no colour cache
    bits.put(0, 1);  // one group of codes for the whole image
    // Green, red, blue, alpha: every value 0..255 at 8 bits. The lengths come
    // through a code-length code that holds only the length 8 (the 12th in its
    // order), which therefore takes no bits. Green's alphabet goes on with
    // back-reference lengths; it stops after 256 lengths, the rest are 0.
    for (int code = 0; code < 4; ++code) {
        bits.put(0, 1);       // not a simple code
        bits.put(12 - 4, 4);  // 12 code-length-code lengths
        // Each of the 12 code-length-code lengths takes 3 bits; only the 12th, the slot for length
        // 8, is 1.
        for (int i = 0; i < 12; ++i) bits.put(i == 11 ? 1 : 0, 3);
        const bool green = code == 0;
        bits.put(green ? 1 : 0, 1);
        if (green) {
            // For green, 3 in these bits gives a count width of 2 + 2 * 3 = 8 bits, and the 254
            // that follows means 254 + 2 = 256 lengths are read.
            bits.put(3, 3);        // the count takes 2 + 2 * 3 bits
            bits.put(256 - 2, 8);  // 256 lengths
        }
    }
    bits.put(0b0001, 4);  // distances: a simple code of the one symbol 0, never used
    for (std::size_t at = 0; at < pixels.data.size(); at += static_cast<std::size_t>(pixels.channels)) {
        const std::uint8_t* p = pixels.data.data() + at;
        // Green comes first, then red, blue and alpha, in the order of the codes above; without
        // alpha every pixel gets 255.
        for (const std::uint8_t value : {p[1], p[0], p[2], alpha ? p[3] : std::uint8_t{255}}) {
            bits.put(reversed_byte(value), 8);  // a code goes out from its high bit
        }
    }
    return riff_webp(riff_chunk("VP8L", bits.finish()));
}

Bytes webp_header_only(std::uint32_t width, std::uint32_t height) {
    LowBitsFirst bits;
    bits.put(0x2f, 8);
    bits.put(width - 1, 14);
    bits.put(height - 1, 14);
    bits.put(0, 4);  // no alpha, version 0
    Bytes header = bits.finish();
    // The VP8L header is 8 + 14 + 14 + 4 = 40 bits, 5 bytes; padding to 10 leaves a valid header
    // and no image data.
    header.resize(10, 0);
    return riff_webp(riff_chunk("VP8L", header));
}

Bytes encode_webp_animation(const std::vector<Pixels>& frames) {
    // frames must not be empty; the first frame sets the canvas size.
    const std::uint32_t width = frames.front().width;
    const std::uint32_t height = frames.front().height;
    Bytes vp8x = {0x12, 0, 0, 0};  // animation and alpha
    // Canvas width and height, minus one, in 24 bits each.
    put_le24(vp8x, width - 1);
    put_le24(vp8x, height - 1);
    Bytes anim;
    put_le32(anim, 0xffffffffu);  // background
    put_le16(anim, 0);            // loop forever
    Bytes chunks = riff_chunk("VP8X", vp8x);
    append(chunks, riff_chunk("ANIM", anim));
    for (const Pixels& frame : frames) {
        // The still file's own image chunk (after the 12-byte RIFF head) is the frame's data.
        const Bytes still = encode_webp_lossless(frame);
        Bytes anmf;
        // The frame's x and y offsets, both 0.
        put_le24(anmf, 0);
        put_le24(anmf, 0);
        put_le24(anmf, frame.width - 1);
        put_le24(anmf, frame.height - 1);
        // Each frame is shown for 100 ms.
        put_le24(anmf, 100);   // duration in ms
        anmf.push_back(0x02);  // no blending, no disposal
        anmf.insert(anmf.end(), still.begin() + 12, still.end());
        append(chunks, riff_chunk("ANMF", anmf));
    }
    return riff_webp(chunks);
}

Bytes encode_gif_frame(const GifFrame& frame, const Bytes& indices,
                       const std::vector<std::uint8_t>& rgb_palette, int transparent_index) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    put_le16(out, frame.screen_width);
    put_le16(out, frame.screen_height);
    int size_bits = 0;  // the table holds 2 << size_bits colours
    while ((2u << size_bits) < frame.colours) ++size_bits;
    // The two bytes after the flags are the background colour index and the aspect ratio, both 0.
    out.insert(out.end(), {static_cast<std::uint8_t>(0xf0 | size_bits), 0, 0});  // global table
    Bytes table(rgb_palette.begin(), rgb_palette.end());
    // The palette is padded with zeros (black) to the table's full size.
    table.resize((std::size_t{2} << size_bits) * 3, 0);
    append(out, table);
    // A graphic control extension with its transparency flag set names transparent_index; a
    // negative index leaves no colour transparent.
    if (transparent_index >= 0) {
        out.insert(out.end(),
                   {0x21, 0xf9, 0x04, 0x01, 0, 0, static_cast<std::uint8_t>(transparent_index), 0});
    }
    // Image descriptor: position and size within the screen, then 0 for no local table and no
    // interlacing.
    out.push_back(0x2c);
    put_le16(out, frame.left);
    put_le16(out, frame.top);
    put_le16(out, frame.width);
    put_le16(out, frame.height);
    out.push_back(0);
    // Minimum code size 8 matches gif_lzw's clear code 256 and its 9-bit codes.
    out.push_back(8);  // minimum code size
    append(out, gif_lzw(indices));
    // The trailer byte that ends the file.
    out.push_back(0x3b);
    return out;
}

Bytes encode_gif(std::uint32_t width, std::uint32_t height, const Bytes& indices,
                 const std::vector<std::uint8_t>& rgb_palette, int transparent_index) {
    return encode_gif_frame({width, height, 0, 0, width, height}, indices, rgb_palette, transparent_index);
}

Bytes encode_ico(const std::vector<IcoEntry>& entries) {
    Bytes out;
    put_le16(out, 0);
    put_le16(out, 1);
    put_le16(out, static_cast<std::uint32_t>(entries.size()));
    // The image data starts after the 6-byte head and one 16-byte entry per image: two entries put
    // the first image at 38.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
    for (const IcoEntry& entry : entries) {
        // The size fields are one byte, so 256 is stored as 0.
        out.push_back(static_cast<std::uint8_t>(entry.width == 256 ? 0 : entry.width));
        out.push_back(static_cast<std::uint8_t>(entry.height == 256 ? 0 : entry.height));
        out.push_back(0);  // colour count
        out.push_back(0);
        put_le16(out, 1);  // planes
        put_le16(out, entry.bit_count);
        put_le32(out, static_cast<std::uint32_t>(entry.data.size()));
        put_le32(out, offset);
        offset += static_cast<std::uint32_t>(entry.data.size());
    }
    for (const IcoEntry& entry : entries) append(out, entry.data);
    return out;
}

Bytes ico_bitmap_entry(const Pixels& pixels, const std::vector<bool>& transparent) {
    const std::uint32_t bits = pixels.channels == 4 ? 32 : 24;
    Bytes out;
    put_le32(out, 40);
    put_le32(out, pixels.width);
    // The height is doubled because the icon bitmap counts the colour rows and the mask rows below
    // them together.
    put_le32(out, pixels.height * 2);
    put_le16(out, 1);
    put_le16(out, bits);
    for (int i = 0; i < 6; ++i) put_le32(out, 0);  // compression .. important colours
    append(out, bitmap_rows(pixels));
    // The mask has one bit per pixel, with rows padded to 4 bytes: width 33 gives 8 bytes.
    const std::size_t mask_stride = (pixels.width + 31) / 32 * 4;
    for (std::uint32_t row = pixels.height; row-- > 0;) {
        Bytes line(mask_stride, 0);
        for (std::uint32_t x = 0; x < pixels.width; ++x) {
            // transparent needs one entry per pixel, row by row from the top.
            if (transparent[std::size_t{row} * pixels.width + x]) {
                // Bits are set from the high bit down: x = 0 is 0x80 in byte 0, and x = 9 is 0x40
                // in byte 1.
                line[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
            }
        }
        append(out, line);
    }
    return out;
}

}  // namespace logo_test
