/*
 * Shared steps of the decoders that go through the platform's image frames. open_frame opens the
 * first frame and refuses an empty one; decode_whole_frame estimates the allocation, checks the
 * limits, allocates the Image and copies every row in the requested layout. Every failure reads
 * "<format> data could not be decoded: <reason>".
 */
#include "printing/logo/decode_frame_windows.h"

#include <string>

namespace printing::logo {

core::Error decode_failure(const char* format, std::string_view reason) {
    return core::make_error(std::string(format) + " data could not be decoded: " + std::string(reason));
}

core::Result<platform::ImageFrame> open_frame(const char* format, platform::ImageContainer container,
                                              std::span<const std::uint8_t> data) {
    auto frame = platform::open_first_frame(container, data);
    if (!frame.ok()) return decode_failure(format, frame.error());
    if (frame->width() == 0 || frame->height() == 0) return decode_failure(format, "the image has no pixels");
    return frame;
}

AllocationEstimate decoder_estimate(std::uint64_t width, std::uint64_t height, std::uint64_t stored_bits) {
    AllocationEstimate estimate;
    // Whole bytes: 8 pixels at a time, so that the product cannot overflow first.
    const std::uint64_t pixel_octets = width * height / 8 + 1;
    estimate.add(1, kLibraryFixedBytes).add(pixel_octets, stored_bits);
    return estimate;
}

int channels_of(platform::CopiedPixels layout) {
    switch (layout) {
        case platform::CopiedPixels::Grey:
        case platform::CopiedPixels::Index:
            return 1;
        case platform::CopiedPixels::Rgb:
            return 3;
        case platform::CopiedPixels::Rgba:
        // CMYK also takes four bytes per pixel, and any value the switch does not list falls
        // through to the same answer.
        case platform::CopiedPixels::Cmyk:
            break;
    }
    return 4;
}

core::Result<Image> decode_whole_frame(const char* format, const platform::ImageFrame& frame,
                                       platform::CopiedPixels layout) {
    const int channels = channels_of(layout);
    AllocationEstimate estimate =
        decoder_estimate(frame.width(), frame.height(), frame.stored_bits_per_pixel());
    // The output image is counted on top of the decoder's own buffers, at one byte per channel.
    estimate.add(std::uint64_t{frame.width()} * frame.height(), static_cast<std::uint64_t>(channels));
    ZP_TRY_VOID(check_decode_limits(format, frame.width(), frame.height(), estimate));

    Image image = ZP_TRY(Image::allocate(frame.width(), frame.height(), channels));
    // All rows from 0 to the height, written at the image's row pitch into its whole buffer.
    const auto copied = frame.copy_rows(layout, 0, frame.height(), {image.pixels.get(), image.size_bytes()},
                                        image.row_bytes());
    if (!copied.ok()) return decode_failure(format, copied.error());
    return image;
}

}  // namespace printing::logo
