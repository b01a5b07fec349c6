#pragma once
// What a JPEG file's markers say before any block is decoded: the frame's
// size and components, and how many blocks its scans pass over. The Windows
// decoder checks the limits on them before the system's decoder, which
// allocates for the whole image as it opens the file, ever sees the data.

#include <cstdint>
#include <span>

#include "core/result.h"

namespace printing::logo {

struct JpegLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;
    // The decoder keeps the coefficients of the whole image: a progressive
    // frame, or scans of fewer components than the frame has.
    bool whole_image_coefficients = false;
    // Blocks of all scans together: each scan passes over every block of its
    // components.
    std::uint64_t scan_blocks = 0;
    // The walk ended at an end-of-image marker.
    bool end_marker = false;
    // The scan headers hold the whole image: every component in a scan, and
    // in a progressive frame every coefficient refined to its last bit.
    bool scans_cover_image = false;
    // The last scan holds a restart marker between every two of its
    // intervals: a file cut right after one lacks the rest.
    bool last_scan_has_its_restarts = false;
};

// Walks the segments up to the end of the image or of the data; a damaged
// structure ends the walk with what it found, for the decoder to report.
// Fails when no frame header comes before the first scan.
core::Result<JpegLayout> read_jpeg_layout(std::span<const std::uint8_t> data);

}  // namespace printing::logo
