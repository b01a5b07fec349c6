#pragma once
// Image files decoded by the system's codecs (the Windows Imaging Component).
// Only the Windows build has this service: on Linux the logo decoders call
// their libraries themselves.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace platform {

enum class ImageContainer { Png, Jpeg, Gif, Webp };

// How the decoder holds a frame's pixels, as far as the caller cares.
// Indexed: 8-bit indices into the frame's palette.
enum class StoredPixels { Grey, Cmyk, Indexed, Other };

// Layouts the pixels are copied out in: 8 bits a sample, channels in this
// order, alpha not premultiplied. Grey is for frames stored as grey, Index
// (the indices as stored) for indexed frames.
enum class CopiedPixels { Grey, Rgb, Rgba, Cmyk, Index };

struct PaletteColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;  // 0 for the transparent entry
};

// The first frame of an image file in memory. The file's bytes must outlive
// it (the decoder reads them where they are), and it is used and destroyed on
// the thread that opened it.
class ImageFrame {
public:
    ImageFrame(ImageFrame&&) noexcept;
    ImageFrame& operator=(ImageFrame&&) noexcept;
    ~ImageFrame();

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    StoredPixels stored() const { return stored_; }
    // Bits per pixel as the decoder holds the frame.
    std::uint32_t stored_bits_per_pixel() const { return stored_bits_; }

    // A number in the frame's metadata, by its query path ("/imgdesc/Left").
    core::Result<std::uint32_t> metadata_number(std::string_view query) const;

    // The palette of an indexed frame, as many entries as the file gives.
    core::Result<std::vector<PaletteColour>> palette() const;

    // Rows [first_row, first_row + rows) into `out`, `stride` bytes apart.
    core::Result<void> copy_rows(CopiedPixels layout, std::uint32_t first_row, std::uint32_t rows,
                                 std::span<std::uint8_t> out, std::size_t stride) const;

    struct Parts;

private:
    friend core::Result<ImageFrame> open_first_frame(ImageContainer, std::span<const std::uint8_t>);
    explicit ImageFrame(std::unique_ptr<Parts> parts);

    std::unique_ptr<Parts> parts_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    StoredPixels stored_ = StoredPixels::Other;
    std::uint32_t stored_bits_ = 0;
};

// Opens `data` with the system's decoder for `container` and reads the
// header of its first frame; no pixel is decoded yet.
core::Result<ImageFrame> open_first_frame(ImageContainer container, std::span<const std::uint8_t> data);

// Whether the system has a decoder for the container.
bool image_decoder_installed(ImageContainer container);

}  // namespace platform
