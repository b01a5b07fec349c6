// The ICO reader on its own, given any bytes as an icon file: the directory,
// the choice of entry, the bitmap rebuilt for the BMP decoder, the mask.

#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_target.h"
#include "printing/logo/decode_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = printing::logo::decode_ico({data, size});
    if (!image) return 0;
    fuzz::require(image->width > 0 && image->height > 0, "a decoded icon has pixels");
    fuzz::require(image->channels >= 1 && image->channels <= 4, "a decoded icon has 1 to 4 channels");
    fuzz::require(image->pixels != nullptr, "a decoded icon holds its pixel memory");
    // Reads every sample (volatile reads stay), so that the sanitizers see a
    // pixel buffer shorter than the size the image claims.
    const volatile std::uint8_t* samples = image->pixels.get();
    for (std::size_t i = 0; i < image->size_bytes(); ++i) static_cast<void>(samples[i]);
    return 0;
}
