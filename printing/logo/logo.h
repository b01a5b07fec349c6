#pragma once
// The logo at the head of a raw ticket: downloaded, reduced to the printer's
// width, turned into dots and wrapped in an ESC/POS raster block.

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

namespace printing::logo {

// Downloads the image at `url` (as given), decodes it and builds the raster
// block for a printer of at most max_width dots. Errors:
// "Error descargando logo desde '{url}': {e}", "Error leyendo bytes del logo:
// {e}" and "Error decodificando imagen del logo: {e}".
core::Result<std::vector<std::uint8_t>> fetch_logo_raster(const std::string& url, std::uint32_t max_width);

// The stream with the block right after its first ESC @ (found by a plain
// byte search), or the block in front when there is none.
std::vector<std::uint8_t> insert_logo(std::vector<std::uint8_t> stream, std::vector<std::uint8_t> block);

}  // namespace printing::logo
