// JPEG through libjpeg-turbo, row by row into the image; an image of more
// than kMaxFullSizePixels pixels reduced by the DCT scaling as far as asked.
//
// libjpeg reports an error by longjmp. Every call into it is made inside one
// of the guarded steps below, which call setjmp themselves and hold only
// trivially destructible locals, as do the callbacks that libjpeg calls; so a
// jump never skips a destructor. The decompressor, the pixels and the row
// buffer belong to the caller's frame and are released there on every path.

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <string>
#include <utility>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "printing/logo/decode_formats.h"
#include "printing/logo/decode_limit.h"

namespace printing::logo {
namespace {

// A coefficient block: 64 samples of JCOEF.
constexpr std::uint64_t kBlockBytes = sizeof(JBLOCK);
// Rows handed to libjpeg per call.
constexpr int kRowsPerRead = 16;

// Output sizes in eighths of the image's: libjpeg's DCT scaling.
constexpr unsigned kFullScale = 8;

struct ErrorManager {
    jpeg_error_mgr pub;  // first member: libjpeg's pointer to it is a pointer to this
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // The data ended before an end-of-image marker (libjpeg goes on as if it
    // had found one); `message` says so.
    bool data_ended = false;
};

struct ScanWork {
    jpeg_progress_mgr pub;  // first member, as above
    int scan = 0;
    std::uint64_t blocks = 0;
    // Bit i: component i has been in a scan.
    unsigned components_seen = 0;
};

struct Decompressor {
    ErrorManager errors{};
    ScanWork work{};
    jpeg_decompress_struct info{};

    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    // Safe also when creation failed half-way: libjpeg frees what it has.
    ~Decompressor() { jpeg_destroy_decompress(&info); }
};

ErrorManager& errors_of(j_common_ptr common) {
    return *reinterpret_cast<ErrorManager*>(common->err);
}

j_common_ptr common_of(Decompressor& d) {
    return reinterpret_cast<j_common_ptr>(&d.info);
}

[[noreturn]] void fail_with(j_common_ptr common, const char* text) {
    ErrorManager& errors = errors_of(common);
    std::snprintf(errors.message, sizeof errors.message, "%s", text);
    std::longjmp(errors.jump, 1);
}

[[noreturn]] void exit_with_message(j_common_ptr common) {
    ErrorManager& errors = errors_of(common);
    (*common->err->format_message)(common, errors.message);
    std::longjmp(errors.jump, 1);
}

// Warnings about damaged data are let pass, as libjpeg repairs them, but for
// the end of a scan's data before its last block: decoding on would make up
// every missing block. The end of the file itself is noted: the Huffman
// decoder reads ahead, so a file without its end-of-image marker reaches it
// with every block read, and only the scans read then tell whether the image
// is all there (scans_complete). Arithmetic-coded data gives no warning when
// it runs out (it is read on as zeros), so there the end of the file is
// taken for a cut.
void on_message(j_common_ptr common, int level) {
    if (level >= 0) return;
    const int code = common->err->msg_code;
    if (code == JWRN_HIT_MARKER) exit_with_message(common);
    if (code == JWRN_JPEG_EOF) {
        if (reinterpret_cast<j_decompress_ptr>(common)->arith_code) exit_with_message(common);
        ErrorManager& errors = errors_of(common);
        if (!errors.data_ended) (*common->err->format_message)(common, errors.message);
        errors.data_ended = true;
    }
}

void count_scan_work(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto& work = *reinterpret_cast<ScanWork*>(info->progress);
    if (info->input_scan_number == work.scan) return;
    work.scan = info->input_scan_number;
    for (int i = 0; i < info->comps_in_scan; ++i) {
        const jpeg_component_info& component = *info->cur_comp_info[i];
        work.blocks += std::uint64_t{component.width_in_blocks} * component.height_in_blocks;
        work.components_seen |= 1u << component.component_index;
    }
    if (work.blocks > kMaxScanBlocks) {
        fail_with(common, "its scans pass over too many blocks (the file repeats its image data)");
    }
}

std::uint64_t round_up(std::uint64_t value, std::uint64_t step) {
    return (value + step - 1) / step * step;
}

// What libjpeg allocates for the image beside our pixels: the coefficients of
// the whole image when the file has several scans (they are all read before
// the first row comes out), and buffers of a few rows of blocks per component
// for the inverse DCT, upsampling and colour conversion.
AllocationEstimate libjpeg_estimate(const jpeg_decompress_struct& info) {
    AllocationEstimate estimate;
    estimate.add(1, kLibraryFixedBytes);
    const bool whole_image = info.progressive_mode != 0 || info.comps_in_scan < info.num_components;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const std::uint64_t block_columns =
            round_up(component.width_in_blocks, static_cast<std::uint64_t>(component.h_samp_factor));
        const std::uint64_t block_rows =
            round_up(component.height_in_blocks, static_cast<std::uint64_t>(component.v_samp_factor));
        if (whole_image) estimate.add(block_columns * block_rows, kBlockBytes);
        // Up to four groups of sample rows, each v_samp_factor blocks high.
        estimate.add(block_columns * DCTSIZE, std::uint64_t{4} * DCTSIZE * component.v_samp_factor);
    }
    estimate.add(round_up(info.image_width, std::uint64_t{DCTSIZE} * info.max_h_samp_factor),
                 std::uint64_t{4} * DCTSIZE * info.max_v_samp_factor);
    return estimate;
}

// libjpeg's CMYK (as Adobe stores it, inverted) to RGB: each colour times K.
std::uint8_t times_k(unsigned colour, unsigned k) {
    const unsigned product = colour * k + 128;
    return static_cast<std::uint8_t>((product + (product >> 8)) >> 8);
}

void cmyk_to_rgb(const std::uint8_t* cmyk, std::uint32_t width, std::uint8_t* rgb) {
    for (std::uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        rgb[0] = times_k(cmyk[0], cmyk[3]);
        rgb[1] = times_k(cmyk[1], cmyk[3]);
        rgb[2] = times_k(cmyk[2], cmyk[3]);
    }
}

// Whether the scans read hold the whole image: every component in a scan,
// and in a progressive file every coefficient of every component refined to
// its last bit (libjpeg keeps the bit each has reached: -1 for none yet).
bool scans_complete(const Decompressor& d) {
    const int components = d.info.num_components;
    if (d.work.components_seen != (1u << components) - 1) return false;
    if (d.info.progressive_mode == 0) return true;
    for (int c = 0; c < components; ++c) {
        const int* bits = d.info.coef_bits[c];
        if (std::any_of(bits, bits + DCTSIZE2, [](int bit) { return bit != 0; })) return false;
    }
    return true;
}

// The output size: the image's own, or for an image of more than
// kMaxFullSizePixels pixels the smallest DCT scale that leaves it at least
// least_width wide. Inside a guarded step.
void choose_output_size(jpeg_decompress_struct& info, std::uint64_t least_width) {
    if (std::uint64_t{info.image_width} * info.image_height > kMaxFullSizePixels) {
        for (unsigned eighths = 1; eighths < kFullScale; ++eighths) {
            info.scale_num = eighths;
            info.scale_denom = kFullScale;
            jpeg_calc_output_dimensions(&info);
            if (info.output_width >= least_width) return;
        }
    }
    info.scale_num = 1;
    info.scale_denom = 1;
    jpeg_calc_output_dimensions(&info);
}

bool read_header(Decompressor& d, std::span<const std::uint8_t> data, std::uint64_t least_width) {
    if (setjmp(d.errors.jump) != 0) return false;
    d.info.err = jpeg_std_error(&d.errors.pub);
    d.errors.pub.error_exit = exit_with_message;
    d.errors.pub.emit_message = on_message;
    jpeg_create_decompress(&d.info);
    d.work.pub.progress_monitor = count_scan_work;
    d.info.progress = &d.work.pub;
    jpeg_mem_src(&d.info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d.info, TRUE);
    d.info.out_color_space = d.info.num_components == 1   ? JCS_GRAYSCALE
                             : d.info.num_components == 4 ? JCS_CMYK
                                                          : JCS_RGB;
    choose_output_size(d.info, least_width);
    return true;
}

// cmyk_row: room for one row of four samples per pixel, for CMYK files only.
bool read_pixels(Decompressor& d, Image& image, std::uint8_t* cmyk_row) {
    if (setjmp(d.errors.jump) != 0) return false;
    jpeg_start_decompress(&d.info);
    while (d.info.output_scanline < d.info.output_height) {
        const JDIMENSION first = d.info.output_scanline;
        if (cmyk_row != nullptr) {
            JSAMPROW row = cmyk_row;
            if (jpeg_read_scanlines(&d.info, &row, 1) != 1) fail_with(common_of(d), "no row was decoded");
            cmyk_to_rgb(cmyk_row, image.width, image.pixels.get() + first * image.row_bytes());
            continue;
        }
        JSAMPROW rows[kRowsPerRead];
        const JDIMENSION count = std::min<JDIMENSION>(kRowsPerRead, d.info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = image.pixels.get() + (first + i) * image.row_bytes();
        if (jpeg_read_scanlines(&d.info, rows, count) == 0) fail_with(common_of(d), "no row was decoded");
    }
    // What follows the last row is not read.
    return true;
}

core::Error jpeg_error(const Decompressor& d) {
    return core::make_error(std::string("JPEG data could not be decoded: ") + d.errors.message);
}

}  // namespace

core::Result<DecodedImage> decode_jpeg(std::span<const std::uint8_t> data, std::uint64_t least_width) {
    Decompressor d;
    if (!read_header(d, data, least_width)) return jpeg_error(d);

    const std::uint32_t file_width = d.info.image_width;
    const std::uint32_t file_height = d.info.image_height;
    const std::uint32_t width = d.info.output_width;
    const std::uint32_t height = d.info.output_height;
    const bool cmyk = d.info.out_color_space == JCS_CMYK;
    const int channels = d.info.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    AllocationEstimate estimate = libjpeg_estimate(d.info);
    const std::uint64_t libjpeg_bytes = estimate.bytes();
    estimate.add(std::uint64_t{width} * height, static_cast<std::uint64_t>(channels));
    if (cmyk) estimate.add(width, 4);
    ZP_TRY_VOID(check_decode_limits("JPEG", file_width, file_height, estimate));
    // libjpeg refuses by itself to take more for its whole-image buffers.
    d.info.mem->max_memory_to_use = static_cast<long>(libjpeg_bytes);

    Image image = ZP_TRY(Image::allocate(width, height, channels));
    std::vector<std::uint8_t> cmyk_row(cmyk ? std::size_t{width} * 4 : 0);
    if (!read_pixels(d, image, cmyk ? cmyk_row.data() : nullptr)) return jpeg_error(d);
    if (d.errors.data_ended && !scans_complete(d)) return jpeg_error(d);
    return DecodedImage{std::move(image), file_width, file_height};
}

}  // namespace printing::logo
