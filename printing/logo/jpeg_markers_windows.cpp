#include "printing/logo/jpeg_markers_windows.h"

#include <algorithm>
#include <array>

#include "printing/logo/decode_frame_windows.h"

namespace printing::logo {
namespace {

constexpr std::uint8_t kMarkerPrefix = 0xff;
constexpr std::uint8_t kStartOfScan = 0xda;
constexpr std::uint8_t kEndOfImage = 0xd9;
constexpr std::uint8_t kRestartInterval = 0xdd;
constexpr std::size_t kMaxComponents = 4;
constexpr std::size_t kCoefficients = 64;
// A coefficient no scan has given yet, in Frame::refined.
constexpr int kNotGiven = -1;

// Frame headers are C0..CF but for C4 (Huffman tables), C8 (reserved) and
// CC (arithmetic conditioning); C2, C6, CA and CE are progressive.
bool is_frame_header(std::uint8_t marker) {
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

bool is_progressive(std::uint8_t marker) {
    return marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
}

// Markers without a length: restart markers, TEM, SOI.
bool stands_alone(std::uint8_t marker) {
    return (marker >= 0xd0 && marker <= 0xd8) || marker == 0x01;
}

bool is_restart(std::uint8_t marker) {
    return marker >= 0xd0 && marker <= 0xd7;
}

struct Component {
    std::uint8_t id = 0;
    std::uint32_t horizontal = 1;
    std::uint32_t vertical = 1;
};

struct Frame {
    bool seen = false;
    bool progressive = false;
    std::array<Component, kMaxComponents> components{};
    std::size_t count = 0;
    std::uint32_t max_horizontal = 1;
    std::uint32_t max_vertical = 1;
    // Per component: whether a scan has held it, and the last bit that the
    // scans have refined each coefficient to (0: all of it).
    std::array<bool, kMaxComponents> in_a_scan{};
    std::array<std::array<int, kCoefficients>, kMaxComponents> refined{};
};

// What the walk has seen of the scans.
struct Scans {
    std::uint32_t restart_interval = 0;  // MCUs; 0: no restart markers
    // Of the scan read last: the restart markers its intervals need, and those
    // in its data.
    std::uint64_t restarts_needed = 0;
    std::uint64_t restarts_found = 0;
};

std::uint64_t ceil_div(std::uint64_t value, std::uint64_t step) {
    return (value + step - 1) / step;
}

// Blocks of one component: its share of the samples, in 8 x 8 blocks.
std::uint64_t component_blocks(const JpegLayout& layout, const Frame& frame, const Component& component) {
    const std::uint64_t columns =
        ceil_div(std::uint64_t{layout.width} * component.horizontal, frame.max_horizontal);
    const std::uint64_t rows =
        ceil_div(std::uint64_t{layout.height} * component.vertical, frame.max_vertical);
    return ceil_div(columns, 8) * ceil_div(rows, 8);
}

// MCUs of a scan of several components: blocks of the most sampled ones.
std::uint64_t interleaved_mcus(const JpegLayout& layout, const Frame& frame) {
    return ceil_div(layout.width, std::uint64_t{8} * frame.max_horizontal) *
           ceil_div(layout.height, std::uint64_t{8} * frame.max_vertical);
}

void read_frame(std::span<const std::uint8_t> segment, std::uint8_t marker, JpegLayout& layout,
                Frame& frame) {
    // Precision, height, width, count, then three bytes a component.
    if (segment.size() < 6) return;
    layout.height = be16_at(segment, 1);
    layout.width = be16_at(segment, 3);
    frame.count = std::min<std::size_t>({segment[5], kMaxComponents, (segment.size() - 6) / 3});
    layout.components = static_cast<int>(frame.count);
    layout.whole_image_coefficients = is_progressive(marker);
    frame.progressive = is_progressive(marker);
    frame.in_a_scan.fill(false);
    for (auto& coefficients : frame.refined) coefficients.fill(kNotGiven);
    for (std::size_t i = 0; i < frame.count; ++i) {
        const std::uint32_t sampling = segment[6 + i * 3 + 1];
        Component& component = frame.components[i];
        component = {segment[6 + i * 3], std::max(1u, sampling >> 4), std::max(1u, sampling & 0x0fu)};
        frame.max_horizontal = std::max(frame.max_horizontal, component.horizontal);
        frame.max_vertical = std::max(frame.max_vertical, component.vertical);
    }
    frame.seen = true;
}

// The components, then the band (first and last coefficient) and the bits
// (the one refined before, the one refined to).
void read_scan(std::span<const std::uint8_t> segment, JpegLayout& layout, Frame& frame, Scans& scans) {
    if (segment.empty()) return;
    const std::size_t in_scan = std::min<std::size_t>(segment[0], (segment.size() - 1) / 2);
    if (in_scan < frame.count) layout.whole_image_coefficients = true;
    const std::size_t band_at = 1 + in_scan * 2;
    const bool has_band = segment.size() >= band_at + 3;
    const std::size_t first = has_band ? std::min<std::size_t>(segment[band_at], kCoefficients - 1) : 0;
    const std::size_t last = has_band ? std::min<std::size_t>(segment[band_at + 1], kCoefficients - 1) : 0;
    const int refined_to = has_band ? segment[band_at + 2] & 0x0f : 0;
    std::uint64_t mcus = 0;
    for (std::size_t i = 0; i < in_scan; ++i) {
        const std::uint8_t id = segment[1 + i * 2];
        for (std::size_t c = 0; c < frame.count; ++c) {
            if (frame.components[c].id != id) continue;
            const std::uint64_t blocks = component_blocks(layout, frame, frame.components[c]);
            layout.scan_blocks += blocks;
            mcus = blocks;
            frame.in_a_scan[c] = true;
            for (std::size_t k = first; k <= last; ++k) frame.refined[c][k] = refined_to;
        }
    }
    if (in_scan > 1) mcus = interleaved_mcus(layout, frame);
    scans.restarts_needed =
        scans.restart_interval == 0 || mcus == 0 ? 0 : ceil_div(mcus, scans.restart_interval) - 1;
    scans.restarts_found = 0;
}

bool covers_image(const Frame& frame) {
    for (std::size_t c = 0; c < frame.count; ++c) {
        if (!frame.in_a_scan[c]) return false;
        if (frame.progressive &&
            std::any_of(frame.refined[c].begin(), frame.refined[c].end(), [](int bit) { return bit != 0; })) {
            return false;
        }
    }
    return frame.count != 0;
}

// The entropy-coded data after a scan header ends at the first marker that
// is neither a stuffed zero nor a restart marker; the restart markers are
// counted.
std::size_t end_of_scan_data(std::span<const std::uint8_t> data, std::size_t at, Scans& scans) {
    for (; at + 1 < data.size(); ++at) {
        const std::uint8_t next = data[at + 1];
        if (data[at] != kMarkerPrefix || next == 0x00 || next == kMarkerPrefix) continue;
        if (!is_restart(next)) return at;
        ++scans.restarts_found;
    }
    return data.size();
}

}  // namespace

core::Result<JpegLayout> read_jpeg_layout(std::span<const std::uint8_t> data) {
    JpegLayout layout;
    Frame frame;
    Scans scans;
    std::size_t at = 2;  // after the start of image
    while (at + 1 < data.size()) {
        // Bytes between segments are skipped, as decoders do (with a warning).
        if (data[at] != kMarkerPrefix) {
            ++at;
            continue;
        }
        while (at + 1 < data.size() && data[at + 1] == kMarkerPrefix) ++at;  // fill bytes
        const std::uint8_t marker = data[at + 1];
        at += 2;
        if (marker == kEndOfImage) {
            layout.end_marker = true;
            break;
        }
        if (stands_alone(marker)) continue;
        if (at + 2 > data.size()) break;
        const std::size_t length = be16_at(data, at);
        if (length < 2 || length > data.size() - at) break;
        const std::span<const std::uint8_t> segment = data.subspan(at + 2, length - 2);
        at += length;
        if (is_frame_header(marker)) read_frame(segment, marker, layout, frame);
        if (marker == kRestartInterval && segment.size() >= 2) scans.restart_interval = be16_at(segment, 0);
        if (marker == kStartOfScan) {
            if (!frame.seen) return decode_failure("JPEG", "a scan comes before the frame header");
            read_scan(segment, layout, frame, scans);
            at = end_of_scan_data(data, at, scans);
        }
    }
    if (!frame.seen) return decode_failure("JPEG", "the file has no frame header");
    layout.scans_cover_image = covers_image(frame);
    layout.last_scan_has_its_restarts = scans.restarts_found >= scans.restarts_needed;
    return layout;
}

}  // namespace printing::logo
