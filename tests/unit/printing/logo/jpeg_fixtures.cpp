#include "tests/unit/printing/logo/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace logo_test {
namespace {

struct EncoderErrors {
    jpeg_error_mgr pub;  // first member: libjpeg's pointer to it is a pointer to this
    std::jmp_buf jump;
};

[[noreturn]] void on_encoder_error(j_common_ptr common) {
    std::longjmp(reinterpret_cast<EncoderErrors*>(common->err)->jump, 1);
}

// Everything libjpeg touches is trivially destructible, so a jump from an
// error skips no destructor. Returns false on an error.
bool run_encoder(const Pixels& pixels, const JpegSettings& settings, unsigned char** out,
                 unsigned long* size) {
    EncoderErrors errors{};
    jpeg_compress_struct info{};
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = on_encoder_error;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = pixels.width;
    info.image_height = pixels.height;
    info.input_components = pixels.channels;
    info.in_color_space = pixels.channels == 1 ? JCS_GRAYSCALE : pixels.channels == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, settings.quality, TRUE);
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    if (settings.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const std::size_t row_bytes = std::size_t{pixels.width} * static_cast<std::size_t>(pixels.channels);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(pixels.data.data() + info.next_scanline * row_bytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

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

}  // namespace

Bytes encode_jpeg(const Pixels& pixels, JpegSettings settings) {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = run_encoder(pixels, settings, &buffer, &size);
    Bytes out = ok ? Bytes(buffer, buffer + size) : Bytes{};
    std::free(buffer);
    if (!ok) ADD_FAILURE() << "JPEG encoding failed";
    return out;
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
