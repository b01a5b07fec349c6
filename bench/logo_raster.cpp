// The logo pipeline on an image file, without HTTP: decode, reduce to the
// printer's width, threshold and pack into the raster block. Run by
// scripts/bench-logo.sh beside the equivalent ImageMagick command.
//
//   bench_logo_raster IN [MAX_WIDTH] [OUT]   one conversion, the block to OUT
//   bench_logo_raster --repeat N IN [MAX_WIDTH]   N conversions in one
//                                                 process, timings on stdout

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "src/services/logo_raster.h"

namespace {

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

    const long runs = repeat > 0 ? repeat : 1;
    double best_ms = 0;
    double total_ms = 0;
    std::size_t block_size = 0;
    for (long i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto block = printing::logo::logo_block_from_file(file, max_width);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!block.ok()) {
            std::fprintf(stderr, "%s\n", block.error().c_str());
            return 1;
        }
        block_size = block->size();
        total_ms += ms;
        best_ms = i == 0 ? ms : std::min(best_ms, ms);
        if (output != nullptr && i == 0) {
            std::ofstream out(output, std::ios::binary);
            out.write(reinterpret_cast<const char*>(block->data()),
                      static_cast<std::streamsize>(block->size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", output);
                return 1;
            }
        }
    }
    if (repeat > 0) {
        std::printf("%ld conversions of %s to a %zu-byte block: mean %.1f ms, best %.1f ms\n", runs, input,
                    block_size, total_ms / static_cast<double>(runs), best_ms);
    }
    return 0;
}
