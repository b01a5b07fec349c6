#pragma once
// The limits of the logo decoders: each adds up what it will hold at its
// peak for an image, from the header alone, and refuses the image before
// decoding when that passes kMaxDecodeAllocation, or when the image has more
// than kMaxDecodePixels pixels.

#include <cstdint>

#include "core/result.h"

namespace printing::logo {

// Allowance for what a decoding library holds whatever the image's size: its
// tables, its records, a compression window.
inline constexpr std::uint64_t kLibraryFixedBytes = std::uint64_t{1} << 20;

// Blocks that all scans of a JPEG file together may pass over: each scan of a
// progressive (or one-component-per-scan) file passes over every block of its
// components again, so a small file of many scans could otherwise keep the
// decoder busy for seconds. This is 21 passes over the largest colour image
// decoded (8192 x 8192 pixels in three components, 3 x 2^20 blocks); the
// usual progressive colour file makes under four.
inline constexpr std::uint64_t kMaxScanBlocks = std::uint64_t{1} << 26;

// Bytes held at once, summed without overflow: a total that does not fit 64
// bits stays at the largest value, which every limit refuses.
class AllocationEstimate {
public:
    // `count` buffers or elements of `each` bytes.
    AllocationEstimate& add(std::uint64_t count, std::uint64_t each);
    std::uint64_t bytes() const { return bytes_; }

private:
    std::uint64_t bytes_ = 0;
};

// Refuses an image of width x height whose decoding would take more than
// kMaxDecodeAllocation bytes, then one of more than kMaxDecodePixels pixels.
core::Result<void> check_decode_limits(const char* format, std::uint64_t width, std::uint64_t height,
                                       const AllocationEstimate& estimate);

}  // namespace printing::logo
