// A downloaded logo file, from its bytes to the raster block that goes to the
// printer: decoding (format told by the signature), sizing for the default
// printer width, resampling and packing. A block that comes out has the shape
// that the printer reads.

#include <string>
#include <vector>

#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_target.h"
#include "printing/logo/raster.h"
#include "printing/printing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHead = 11;
    constexpr std::size_t kTail = 4;
    constexpr std::uint32_t kMaxWidth = printing::kDefaultLogoMaxWidth;
    const auto block = printing::logo::logo_block_from_file({data, size}, kMaxWidth);
    if (!block) {
        fuzz::require(std::string_view(block.error()).starts_with(printing::logo::kDecodeErrorPrefix),
                      "a failure carries the decoding frame");
        return 0;
    }
    const std::vector<std::uint8_t>& bytes = *block;
    fuzz::require(bytes.size() >= kHead + kTail, "the block has its head and tail");
    const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + 7);
    fuzz::require(head == std::vector<std::uint8_t>{0x1b, 'a', 0x01, 0x1d, 'v', '0', 0x00},
                  "the block starts centred with GS v 0");
    const std::size_t bytes_per_row = bytes[7] | std::size_t{bytes[8]} << 8;
    const std::size_t rows = bytes[9] | std::size_t{bytes[10]} << 8;
    fuzz::require(bytes_per_row >= 1 && bytes_per_row <= kMaxWidth / 8, "a row fits the printer");
    fuzz::require(rows >= 1, "the logo has a row");
    fuzz::require(bytes.size() == kHead + bytes_per_row * rows + kTail, "the raster fills the block exactly");
    const std::vector<std::uint8_t> tail(bytes.end() - kTail, bytes.end());
    fuzz::require(tail == std::vector<std::uint8_t>{0x0a, 0x1b, 'a', 0x00}, "the block ends with LF, left");
    return 0;
}
