// The logo pipeline on an image file, without HTTP: decode, reduce to the
// printer's width, threshold and pack into the raster block. Run by
// scripts/bench-logo.sh beside the equivalent vips and ImageMagick commands.
//
//   bench_logo_raster IN [MAX_WIDTH] [OUT]        one conversion, the block to OUT
//   bench_logo_raster --repeat N IN [MAX_WIDTH]   N conversions in one process:
//       medians of the whole pipeline, of the decoding alone and of the steps
//       after it (size, resampling, grey, threshold, packing) on stdout

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "printing/logo/decode.h"
#include "printing/logo/raster.h"

namespace {

namespace logo = printing::logo;
using Clock = std::chrono::steady_clock;

bool read_file(const char* path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    out.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    return static_cast<bool>(
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size())));
}

int usage() {
    std::fprintf(stderr, "usage: bench_logo_raster [--repeat N] IN [MAX_WIDTH] [OUT]\n");
    return 2;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

bool write_file(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Runs `step` `runs` times; its wall times in milliseconds, or nothing when a
// run fails (its error is printed).
template <typename Step>
bool time_runs(long runs, std::vector<double>& times, Step step) {
    for (long i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        if (!step()) return false;
        times.push_back(ms_since(start));
    }
    return true;
}

bool report_error(const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    long repeat = 0;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--repeat") == 0) {
        repeat = std::strtol(argv[arg + 1], nullptr, 10);
        arg += 2;
        if (repeat <= 0) return usage();
    }
    if (arg >= argc) return usage();
    const char* input = argv[arg++];
    const auto max_width =
        static_cast<std::uint32_t>(arg < argc ? std::strtoul(argv[arg++], nullptr, 10) : 384);
    const char* output = arg < argc ? argv[arg] : nullptr;

    std::vector<std::uint8_t> file;
    if (!read_file(input, file)) {
        std::fprintf(stderr, "cannot read %s\n", input);
        return 1;
    }

    if (repeat == 0) {
        const auto block = logo::logo_block_from_file(file, max_width);
        if (!block) {
            report_error(block.error());
            return 1;
        }
        if (output != nullptr && !write_file(output, *block)) {
            std::fprintf(stderr, "cannot write %s\n", output);
            return 1;
        }
        return 0;
    }

    std::vector<double> whole;
    std::size_t block_size = 0;
    const bool whole_ok = time_runs(repeat, whole, [&] {
        const auto block = logo::logo_block_from_file(file, max_width);
        if (!block) return report_error(block.error());
        block_size = block->size();
        return true;
    });
    if (!whole_ok) return 1;

    std::vector<double> decoding;
    logo::DecodedImage decoded;
    const bool decode_ok = time_runs(repeat, decoding, [&] {
        auto result = logo::decode_logo_file(file, max_width);
        if (!result) return report_error(result.error());
        decoded = std::move(result).value();
        return true;
    });
    if (!decode_ok) return 1;

    std::vector<double> after_decoding;
    const bool block_ok = time_runs(repeat, after_decoding, [&] {
        const auto block = logo::logo_block_from_image(decoded, max_width);
        return block ? true : report_error(block.error());
    });
    if (!block_ok) return 1;

    const logo::Image& image = decoded.image;
    std::printf(
        "%ld runs of %s (%u x %u, decoded at %u x %u, %d channels) to a %zu-byte block, medians: "
        "whole %.1f ms, decoding %.1f ms, resampling to block %.1f ms\n",
        repeat, input, decoded.file_width, decoded.file_height, image.width, image.height, image.channels,
        block_size, median(whole), median(decoding), median(after_decoding));
    return 0;
}
