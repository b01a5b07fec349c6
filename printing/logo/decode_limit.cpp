/*
 * Checks decoders' estimated peak memory and pixel count against fixed limits before decoding.
 * Decoders build an AllocationEstimate from the image header, then call check_decode_limits before
 * allocating pixels.
 */
#include "printing/logo/decode_limit.h"

#include <limits>
#include <string>

#include "printing/logo/decode.h"

namespace printing::logo {

AllocationEstimate& AllocationEstimate::add(std::uint64_t count, std::uint64_t each) {
    std::uint64_t product = 0;
    // Saturates instead of wrapping. If either the product or the running sum overflows, bytes_
    // becomes the largest value and stays there, so any limit refuses it.
    if (__builtin_mul_overflow(count, each, &product) || __builtin_add_overflow(bytes_, product, &bytes_)) {
        bytes_ = std::numeric_limits<std::uint64_t>::max();
    }
    return *this;
}

core::Result<void> check_decode_limits(const char* format, std::uint64_t width, std::uint64_t height,
                                       const AllocationEstimate& estimate) {
    // The byte limit is tested first, so an image over both limits gets the allocation message.
    if (estimate.bytes() > kMaxDecodeAllocation) {
        return core::make_error(std::string(format) + " image of " + std::to_string(width) + " x " +
                                std::to_string(height) +
                                " pixels is too large: decoding it would take more than " +
                                std::to_string(kMaxDecodeAllocation) + " bytes");
    }
    if (width * height > kMaxDecodePixels) {
        return core::make_error(std::string(format) + " image of " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels is too large: it has more than " +
                                std::to_string(kMaxDecodePixels) + " pixels, the most that is decoded");
    }
    return core::success();
}

}  // namespace printing::logo
