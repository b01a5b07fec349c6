/*
 * Downloads a logo file and turns it into a raster block with logo_block_from_file, and splices a
 * block into a ticket stream after the stream's first ESC @, or in front of the whole stream when
 * it has none.
 */
#include "printing/logo/logo.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "printing/logo/download.h"
#include "printing/logo/raster.h"

namespace printing::logo {

core::Result<std::vector<std::uint8_t>> fetch_logo_raster(const std::string& url, std::uint32_t max_width) {
    const std::vector<std::uint8_t> file = ZP_TRY(logo::download_logo(url, logo::kDownloadTimeout));
    return logo::logo_block_from_file(file, max_width);
}

std::vector<std::uint8_t> insert_logo(std::vector<std::uint8_t> stream, std::vector<std::uint8_t> block) {
    static constexpr std::array<std::uint8_t, 2> kInitialise = {0x1b, 0x40};  // ESC @
    const auto found = std::search(stream.begin(), stream.end(), kInitialise.begin(), kInitialise.end());
    if (found == stream.end()) {
        block.insert(block.end(), stream.begin(), stream.end());
        return block;
    }
    // The block goes after both command bytes, so the printer is initialised before the block is
    // printed.
    stream.insert(found + static_cast<std::ptrdiff_t>(kInitialise.size()), block.begin(), block.end());
    return stream;
}

}  // namespace printing::logo
