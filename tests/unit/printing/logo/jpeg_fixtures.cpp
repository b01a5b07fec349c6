#include "tests/unit/printing/logo/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace logo_test {
namespace {

void put_be16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A marker segment: FF, the marker, the length (which counts itself), the payload.
void segment(Bytes& out, std::uint8_t marker, const Bytes& payload) {
    out.insert(out.end(), {0xff, marker});
    put_be16(out, static_cast<std::uint32_t>(payload.size() + 2));
    out.insert(out.end(), payload.begin(), payload.end());
}

// Entropy-coded bits, from the high bit, with a 00 stuffed after each FF and
// the last byte padded with 1 bits.
class BitWriter {
public:
    void put(std::uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<std::uint8_t>(byte_ << 1 | ((bits >> i) & 1));
            if (++filled_ == 8) flush_byte();
        }
    }
    Bytes finish() {
        while (filled_ != 0) put(1, 1);
        return std::move(out_);
    }

private:
    void flush_byte() {
        out_.push_back(byte_);
        if (byte_ == 0xff) out_.push_back(0x00);
        byte_ = 0;
        filled_ = 0;
    }
    Bytes out_;
    std::uint8_t byte_ = 0;
    int filled_ = 0;
};

// One Huffman table holding a single symbol with the one-bit code 0.
Bytes one_code_table(std::uint8_t table_class, std::uint8_t symbol) {
    Bytes payload(17, 0);  // class and slot, then the sixteen code counts
    payload[0] = static_cast<std::uint8_t>(table_class << 4);
    payload[1] = 1;
    payload.push_back(symbol);
    return payload;
}

// Start of image, flat quantisation, a progressive frame and the two tables.
Bytes progressive_head(std::uint16_t width, std::uint16_t height, int components) {
    Bytes out = {0xff, 0xd8};
    Bytes quantisation(65, 1);  // table 0 of 8-bit values, all 1
    quantisation[0] = 0x00;
    segment(out, 0xdb, quantisation);
    Bytes frame = {8};
    put_be16(frame, height);
    put_be16(frame, width);
    frame.push_back(static_cast<std::uint8_t>(components));
    for (int c = 1; c <= components; ++c) frame.insert(frame.end(), {static_cast<std::uint8_t>(c), 0x11, 0});
    segment(out, 0xc2, frame);
    segment(out, 0xc4, one_code_table(0, 0x00));  // DC: difference category 0
    segment(out, 0xc4, one_code_table(1, 0xe0));  // AC: a run of 2^14 + 14 bits of empty blocks
    return out;
}

// A scan of the given components and band, first pass (no refinement).
void scan_header(Bytes& out, int components, std::uint8_t first, std::uint8_t last) {
    Bytes payload = {static_cast<std::uint8_t>(components)};
    for (int c = 1; c <= components; ++c) payload.insert(payload.end(), {static_cast<std::uint8_t>(c), 0x00});
    payload.insert(payload.end(), {first, last, 0x00});
    segment(out, 0xda, payload);
}

// The encoder: 8 x 8 blocks without subsampling, one quantisation table
// (the usual luminance one, scaled for the quality) and one pair of Huffman
// tables in which every symbol has a code of the same length, so that no
// statistics are needed.

// Zig-zag position -> position in the block.
constexpr std::array<int, 64> kZigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr std::array<int, 64> kLuminanceQuantisation = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};

// Block order: the quantised coefficients of a block in zig-zag order.
using Block = std::array<int, 64>;

std::array<int, 64> quantisation_for(int quality) {
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::array<int, 64> table{};
    for (std::size_t i = 0; i < 64; ++i)
        table[i] = std::clamp((kLuminanceQuantisation[i] * scale + 50) / 100, 1, 255);
    return table;
}

// Sample c of a pixel of `channels` samples as the file stores it: grey,
// YCbCr from RGB, or CMYK as given.
double stored_sample(const std::uint8_t* p, int channels, int c) {
    if (channels != 3) return p[c];
    const double r = p[0];
    const double g = p[1];
    const double b = p[2];
    if (c == 0) return 0.299 * r + 0.587 * g + 0.114 * b;
    if (c == 1) return -0.168736 * r - 0.331264 * g + 0.5 * b + 128;
    return 0.5 * r - 0.418688 * g - 0.081312 * b + 128;
}

double stored_sample(const Pixels& pixels, std::uint32_t x, std::uint32_t y, int c) {
    return stored_sample(
        pixels.data.data() + (std::size_t{y} * pixels.width + x) * static_cast<std::size_t>(pixels.channels),
        pixels.channels, c);
}

// The blocks of component c, rows of blocks from the top; the edges repeat
// the last column and row.
std::vector<Block> component_blocks(const Pixels& pixels, int c, const std::array<int, 64>& quantisation) {
    const std::uint32_t columns = (pixels.width + 7) / 8;
    const std::uint32_t rows = (pixels.height + 7) / 8;
    std::vector<Block> blocks;
    for (std::uint32_t by = 0; by < rows; ++by) {
        for (std::uint32_t bx = 0; bx < columns; ++bx) {
            std::array<double, 64> samples{};
            for (std::uint32_t y = 0; y < 8; ++y) {
                for (std::uint32_t x = 0; x < 8; ++x) {
                    samples[y * 8 + x] = stored_sample(pixels, std::min(bx * 8 + x, pixels.width - 1),
                                                       std::min(by * 8 + y, pixels.height - 1), c) -
                                         128;
                }
            }
            Block block{};
            for (std::size_t k = 0; k < 64; ++k) {
                const int u = kZigzag[k] % 8;
                const int v = kZigzag[k] / 8;
                double sum = 0;
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        sum += samples[static_cast<std::size_t>(y * 8 + x)] *
                               std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                               std::cos((2 * y + 1) * v * std::numbers::pi / 16);
                    }
                }
                const double cu = u == 0 ? std::numbers::sqrt2 / 2 : 1;
                const double cv = v == 0 ? std::numbers::sqrt2 / 2 : 1;
                const double coefficient = sum * cu * cv / 4;
                block[k] = static_cast<int>(
                    std::lround(coefficient / quantisation[static_cast<std::size_t>(kZigzag[k])]));
            }
            blocks.push_back(block);
        }
    }
    return blocks;
}

// The AC symbols (run << 4 | size): end of block, sixteen zeros, then every
// run and size; a symbol's code is its index, in 8 bits.
std::vector<std::uint8_t> ac_symbols() {
    std::vector<std::uint8_t> symbols = {0x00, 0xf0};
    for (int run = 0; run < 16; ++run) {
        for (int size = 1; size <= 10; ++size) symbols.push_back(static_cast<std::uint8_t>(run << 4 | size));
    }
    return symbols;
}

std::uint32_t ac_code(int run, int size) {
    if (size == 0) return run == 0 ? 0 : 1;
    return static_cast<std::uint32_t>(2 + run * 10 + size - 1);
}

constexpr int kDcCategories = 12;  // DC differences of 8-bit samples take up to 11 bits

// Both tables in slot 0: DC categories in 4-bit codes, AC symbols in 8-bit ones.
void huffman_tables(Bytes& out) {
    Bytes dc(17, 0);
    dc[4] = kDcCategories;  // codes of length 4
    for (int i = 0; i < kDcCategories; ++i) dc.push_back(static_cast<std::uint8_t>(i));
    segment(out, 0xc4, dc);
    const std::vector<std::uint8_t> symbols = ac_symbols();
    Bytes ac(17, 0);
    ac[0] = 0x10;
    ac[8] = static_cast<std::uint8_t>(symbols.size());  // codes of length 8
    ac.insert(ac.end(), symbols.begin(), symbols.end());
    segment(out, 0xc4, ac);
}

int category(int value) {
    int size = 0;
    for (int magnitude = std::abs(value); magnitude != 0; magnitude >>= 1) ++size;
    return size;
}

// A value's category has been coded; its bits follow, negative ones less one.
void put_value(BitWriter& bits, int value, int size) {
    if (size != 0) bits.put(static_cast<std::uint32_t>(value >= 0 ? value : value + (1 << size) - 1), size);
}

void put_dc(BitWriter& bits, int difference) {
    const int size = category(difference);
    bits.put(static_cast<std::uint32_t>(size), 4);
    put_value(bits, difference, size);
}

void put_ac(BitWriter& bits, const Block& block) {
    int run = 0;
    for (std::size_t k = 1; k < 64; ++k) {
        if (block[k] == 0) {
            ++run;
            continue;
        }
        for (; run > 15; run -= 16) bits.put(ac_code(15, 0), 8);
        const int size = category(block[k]);
        bits.put(ac_code(run, size), 8);
        put_value(bits, block[k], size);
        run = 0;
    }
    if (run > 0) bits.put(ac_code(0, 0), 8);  // end of block (a run of one in a progressive scan)
}

void put_scan(Bytes& out, BitWriter bits) {
    const Bytes data = bits.finish();
    out.insert(out.end(), data.begin(), data.end());
}

// The components' ids: 1, 2, 3, or C, M, Y, K as libjpeg numbers CMYK (some
// decoders take other ids of four components for YCCK).
std::uint8_t component_id(int components, int c) {
    return components == 4 ? static_cast<std::uint8_t>("CMYK"[c]) : static_cast<std::uint8_t>(c + 1);
}

// Scan header: the components with table slot 0, the band.
void scan_of(Bytes& out, int frame_components, int first_component, int components, std::uint8_t first,
             std::uint8_t last) {
    Bytes payload = {static_cast<std::uint8_t>(components)};
    for (int c = first_component; c < first_component + components; ++c) {
        payload.insert(payload.end(), {component_id(frame_components, c), 0x00});
    }
    payload.insert(payload.end(), {first, last, 0x00});
    segment(out, 0xda, payload);
}

}  // namespace

Bytes encode_jpeg(const Pixels& pixels, JpegSettings settings) {
    const std::array<int, 64> quantisation = quantisation_for(settings.quality);
    const int components = pixels.channels;
    std::vector<std::vector<Block>> blocks;
    for (int c = 0; c < components; ++c) blocks.push_back(component_blocks(pixels, c, quantisation));

    Bytes out = {0xff, 0xd8};
    if (components == 4) {
        segment(out, 0xee, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0});  // no colour transform
    } else {
        segment(out, 0xe0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    }
    Bytes table = {0x00};
    for (const int k : kZigzag)
        table.push_back(static_cast<std::uint8_t>(quantisation[static_cast<std::size_t>(k)]));
    segment(out, 0xdb, table);
    Bytes frame = {8};
    put_be16(frame, pixels.height);
    put_be16(frame, pixels.width);
    frame.push_back(static_cast<std::uint8_t>(components));
    for (int c = 0; c < components; ++c) frame.insert(frame.end(), {component_id(components, c), 0x11, 0});
    segment(out, settings.progressive ? 0xc2 : 0xc0, frame);
    huffman_tables(out);

    if (settings.restart_interval != 0) {
        Bytes interval;
        put_be16(interval, static_cast<std::uint32_t>(settings.restart_interval));
        segment(out, 0xdd, interval);
    }

    // Sequential: one interleaved scan, or one scan per component.
    // Progressive: the DC of all components, then one AC scan per component.
    const std::size_t count = blocks.front().size();
    const bool interleaved = settings.progressive || !settings.scan_per_component;
    for (int first = 0; first < components; first += interleaved ? components : 1) {
        const int in_scan = interleaved ? components : 1;
        scan_of(out, components, first, in_scan, 0, settings.progressive ? 0 : 63);
        BitWriter bits;
        std::vector<int> previous_dc(static_cast<std::size_t>(components), 0);
        for (std::size_t i = 0; i < count; ++i) {
            // A restart marker between intervals: the bits padded to a whole
            // byte, then the predictions start again.
            if (settings.restart_interval != 0 && i != 0 &&
                i % static_cast<std::size_t>(settings.restart_interval) == 0) {
                put_scan(out, std::exchange(bits, BitWriter()));
                const auto number = i / static_cast<std::size_t>(settings.restart_interval) - 1;
                out.insert(out.end(), {0xff, static_cast<std::uint8_t>(0xd0 + number % 8)});
                std::fill(previous_dc.begin(), previous_dc.end(), 0);
            }
            for (std::size_t c = static_cast<std::size_t>(first);
                 c < static_cast<std::size_t>(first + in_scan); ++c) {
                put_dc(bits, blocks[c][i][0] - std::exchange(previous_dc[c], blocks[c][i][0]));
                if (!settings.progressive) put_ac(bits, blocks[c][i]);
            }
        }
        put_scan(out, std::move(bits));
    }
    for (int c = 0; settings.progressive && c < components; ++c) {
        scan_of(out, components, c, 1, 1, 63);
        BitWriter ac;
        for (const Block& block : blocks[static_cast<std::size_t>(c)]) put_ac(ac, block);
        put_scan(out, std::move(ac));
    }
    out.insert(out.end(), {0xff, 0xd9});
    return out;
}

Bytes encode_blocky_jpeg(std::uint32_t width, std::uint32_t height, int channels,
                         const std::function<Colour(std::uint32_t x, std::uint32_t y)>& colour_at,
                         int luma_ac) {
    // Luma blocks per MCU side: 2 for colour (4:2:0), 1 for grey.
    const std::uint32_t luma_blocks = channels == 3 ? 2 : 1;
    const std::uint32_t mcu_size = 8 * luma_blocks;
    const std::uint32_t mcu_columns = (width + mcu_size - 1) / mcu_size;
    const std::uint32_t mcu_rows = (height + mcu_size - 1) / mcu_size;
    // Sample c of the colour at (x, y), kept inside the image, as stored.
    const auto stored = [&](std::uint32_t x, std::uint32_t y, int c) {
        return stored_sample(colour_at(std::min(x, width - 1), std::min(y, height - 1)).data(), channels, c);
    };
    // A flat block of sample s is its DC coefficient alone: 8 (s - 128), at
    // the quantisation of 1 everywhere.
    const auto dc_of = [](double sample) { return static_cast<int>(std::lround(8 * (sample - 128))); };

    Bytes out = {0xff, 0xd8};
    Bytes table = {0x00};
    table.insert(table.end(), 64, 1);
    segment(out, 0xdb, table);
    Bytes frame = {8};
    put_be16(frame, height);
    put_be16(frame, width);
    frame.push_back(static_cast<std::uint8_t>(channels));
    for (int c = 0; c < channels; ++c) {
        const std::uint8_t sampling =
            c == 0 ? static_cast<std::uint8_t>(luma_blocks << 4 | luma_blocks) : 0x11;
        frame.insert(frame.end(), {static_cast<std::uint8_t>(c + 1), sampling, 0});
    }
    segment(out, 0xc0, frame);
    huffman_tables(out);
    scan_of(out, channels, 0, channels, 0, 63);

    BitWriter bits;
    std::vector<int> previous_dc(static_cast<std::size_t>(channels), 0);
    Block luma_block{};
    luma_block[1] = luma_ac;
    const Block chroma_block{};
    const auto put_block = [&](int c, int dc) {
        put_dc(bits, dc - std::exchange(previous_dc[static_cast<std::size_t>(c)], dc));
        put_ac(bits, c == 0 ? luma_block : chroma_block);
    };
    for (std::uint32_t my = 0; my < mcu_rows; ++my) {
        for (std::uint32_t mx = 0; mx < mcu_columns; ++mx) {
            for (std::uint32_t by = 0; by < luma_blocks; ++by) {
                for (std::uint32_t bx = 0; bx < luma_blocks; ++bx) {
                    put_block(0, dc_of(stored(mx * mcu_size + bx * 8, my * mcu_size + by * 8, 0)));
                }
            }
            for (int c = 1; c < channels; ++c) put_block(c, dc_of(stored(mx * mcu_size, my * mcu_size, c)));
        }
    }
    put_scan(out, std::move(bits));
    out.insert(out.end(), {0xff, 0xd9});
    return out;
}

Pixels busy_picture(std::uint32_t width, std::uint32_t height, int channels) {
    Pixels pixels =
        Pixels::filled(width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(channels)));
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::vector<std::uint8_t> colour;
            for (int c = 0; c < channels; ++c) {
                const bool edge = (x + 2 * y + 5 * static_cast<std::uint32_t>(c)) % 13 < 6;
                colour.push_back(static_cast<std::uint8_t>(edge ? 30 + 9 * x : 220 - 4 * y));
            }
            pixels.set(x, y, colour);
        }
    }
    return pixels;
}

Bytes without_end_marker(Bytes jpeg) {
    EXPECT_TRUE(jpeg.size() >= 2 && jpeg[jpeg.size() - 2] == 0xff && jpeg.back() == 0xd9);
    jpeg.resize(jpeg.size() - 2);
    return jpeg;
}

Bytes arithmetic_grey_jpeg_16x8() {
    // 110 bytes: quantisation table, an arithmetic-coded baseline frame of
    // one component, its conditioning, one scan of two blocks (6 bytes).
    return {0xff, 0xd8, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03, 0x03, 0x03,
            0x03, 0x04, 0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0a, 0x07, 0x07, 0x06,
            0x08, 0x0c, 0x0a, 0x0c, 0x0c, 0x0b, 0x0a, 0x0b, 0x0b, 0x0d, 0x0e, 0x12, 0x10, 0x0d, 0x0e, 0x11,
            0x0e, 0x0b, 0x0b, 0x10, 0x16, 0x10, 0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0c, 0x0f, 0x17, 0x18,
            0x16, 0x14, 0x18, 0x12, 0x14, 0x15, 0x14, 0xff, 0xc9, 0x00, 0x0b, 0x08, 0x00, 0x08, 0x00, 0x10,
            0x01, 0x01, 0x11, 0x00, 0xff, 0xcc, 0x00, 0x06, 0x00, 0x10, 0x10, 0x05, 0xff, 0xda, 0x00, 0x08,
            0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0xff, 0x00, 0xec, 0x00, 0x66, 0x18, 0xff, 0xd9};
}

Bytes grey_jpeg_16x8() {
    // 162 bytes: quantisation and Huffman tables, one frame of one component,
    // two blocks.
    return {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00,
            0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02,
            0x02, 0x03, 0x03, 0x03, 0x03, 0x04, 0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04,
            0x05, 0x0a, 0x07, 0x07, 0x06, 0x08, 0x0c, 0x0a, 0x0c, 0x0c, 0x0b, 0x0a, 0x0b, 0x0b, 0x0d,
            0x0e, 0x12, 0x10, 0x0d, 0x0e, 0x11, 0x0e, 0x0b, 0x0b, 0x10, 0x16, 0x10, 0x11, 0x13, 0x14,
            0x15, 0x15, 0x15, 0x0c, 0x0f, 0x17, 0x18, 0x16, 0x14, 0x18, 0x12, 0x14, 0x15, 0x14, 0xff,
            0xc0, 0x00, 0x0b, 0x08, 0x00, 0x08, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00, 0xff, 0xc4, 0x00,
            0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x09, 0x0a, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00,
            0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0x3e, 0x94, 0x2a, 0xff, 0xd9};
}

Bytes with_frame_size(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    // Segments from offset 2: FF, marker, length; the frame header holds the
    // precision, then the height and the width.
    std::size_t at = 2;
    while (at + 9 <= jpeg.size() && jpeg[at] == 0xff) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xc0 || marker == 0xc1 || marker == 0xc2) {
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
        at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    ADD_FAILURE() << "no frame header in the JPEG data";
    return jpeg;
}

Bytes jpeg_with_huffman_codes(int codes) {
    Bytes table = {0x00};  // DC table 0
    Bytes counts(16, 0);
    for (int left = codes, length = 15; left > 0 && length >= 0; --length) {
        counts[static_cast<std::size_t>(length)] = static_cast<std::uint8_t>(std::min(left, 255));
        left -= counts[static_cast<std::size_t>(length)];
    }
    table.insert(table.end(), counts.begin(), counts.end());
    for (int i = 0; i < codes; ++i) table.push_back(static_cast<std::uint8_t>(i));
    const Bytes grey = grey_jpeg_16x8();
    Bytes out(grey.begin(), grey.begin() + 2);
    segment(out, 0xc4, table);
    out.insert(out.end(), grey.begin() + 2, grey.end());
    return out;
}

Bytes progressive_jpeg_header(std::uint16_t width, std::uint16_t height, int components) {
    Bytes out = progressive_head(width, height, components);
    scan_header(out, components, 0, 0);
    out.insert(out.end(), {0xff, 0xd9});
    return out;
}

Bytes progressive_grey_jpeg(std::uint16_t width, std::uint16_t height, int ac_scans) {
    const std::uint64_t blocks = std::uint64_t{(width + 7u) / 8} * ((height + 7u) / 8);
    Bytes out = progressive_head(width, height, 1);
    scan_header(out, 1, 0, 0);
    BitWriter dc;
    for (std::uint64_t i = 0; i < blocks; ++i) dc.put(0, 1);
    const Bytes dc_data = dc.finish();
    out.insert(out.end(), dc_data.begin(), dc_data.end());

    // Runs of 32767 empty blocks: the code 0, then 14 bits of 1.
    BitWriter ac;
    for (std::uint64_t covered = 0; covered < blocks; covered += 32767) {
        ac.put(0, 1);
        ac.put(0x3fff, 14);
    }
    const Bytes ac_data = ac.finish();
    for (int scan = 0; scan < ac_scans; ++scan) {
        scan_header(out, 1, 1, 63);
        out.insert(out.end(), ac_data.begin(), ac_data.end());
    }
    out.insert(out.end(), {0xff, 0xd9});
    return out;
}

}  // namespace logo_test
