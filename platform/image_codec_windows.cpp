/*
 * Decodes PNG, JPEG, GIF and WebP images through the Windows Imaging Component. open_first_frame
 * enters COM, creates a factory, wraps the caller's bytes in a memory stream and reads the first
 * frame's size and pixel format; ImageFrame::Parts keeps those COM objects alive together for as
 * long as the frame lives. metadata_number and palette query that frame later, and copy_rows
 * copies pixels either through a format converter cached in Parts for the last layout used, or,
 * for 16-bit-per-sample formats, by reading each row and keeping every sample's high byte. Every
 * call after the open uses the COM scope entered on the opening thread.
 */
#include "platform/image_codec.h"

#include <windows.h>

#include <propidl.h>
#include <wincodec.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/com_windows.h"
#include "platform/wide_text_windows.h"

namespace platform {

struct ImageFrame::Parts {
    explicit Parts(ComScope entered) : com(std::move(entered)) {}

    ComScope com;  // first, so that it goes last
    // Members are released in reverse order of declaration: frame, decoder, stream and factory all
    // go before the COM scope is left.
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    // The frame's own pixel format, read once at open and compared with each layout asked for.
    WICPixelFormatGUID format{};
    // The converter to the layout copied last: the rows of one image usually
    // come out in one layout, call after call.
    ComPtr<IWICFormatConverter> converter;
    // Meaningful only while converter is set.
    CopiedPixels converter_layout = CopiedPixels::Grey;
};

namespace {

// The step's text is combined with the HRESULT into the error message.
core::Error failure(const char* step, HRESULT result) {
    return core::make_error(com_error_text(step, result));
}

const GUID& container_format(ImageContainer container) {
    switch (container) {
        case ImageContainer::Png:
            return GUID_ContainerFormatPng;
        case ImageContainer::Jpeg:
            return GUID_ContainerFormatJpeg;
        case ImageContainer::Gif:
            return GUID_ContainerFormatGif;
        case ImageContainer::Webp:
            // Webp, and any value outside the enum, reach the return after the switch.
            break;
    }
    return GUID_ContainerFormatWebp;
}

const GUID& pixel_format(CopiedPixels layout) {
    switch (layout) {
        case CopiedPixels::Grey:
            return GUID_WICPixelFormat8bppGray;
        case CopiedPixels::Rgb:
            return GUID_WICPixelFormat24bppRGB;
        case CopiedPixels::Rgba:
            return GUID_WICPixelFormat32bppRGBA;
        case CopiedPixels::Cmyk:
            return GUID_WICPixelFormat32bppCMYK;
        case CopiedPixels::Index:
            break;
    }
    // Index keeps the frame's 8-bit indices; other layouts convert to a direct colour format.
    return GUID_WICPixelFormat8bppIndexed;
}

// Must agree with pixel_format: for example Rgb is 24bppRGB, so 3 bytes a pixel.
std::uint32_t bytes_per_pixel(CopiedPixels layout) {
    switch (layout) {
        case CopiedPixels::Grey:
        case CopiedPixels::Index:
            return 1;
        case CopiedPixels::Rgb:
            return 3;
        case CopiedPixels::Rgba:
        case CopiedPixels::Cmyk:
            break;
    }
    return 4;
}

// Only the formats listed here are classed; every other format, including indexed formats of fewer
// than 8 bits, counts as Other.
StoredPixels stored_kind(const WICPixelFormatGUID& format) {
    for (const GUID* grey :
         {&GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat2bppGray, &GUID_WICPixelFormat4bppGray,
          &GUID_WICPixelFormat8bppGray, &GUID_WICPixelFormat16bppGray}) {
        if (IsEqualGUID(format, *grey)) return StoredPixels::Grey;
    }
    for (const GUID* cmyk : {&GUID_WICPixelFormat32bppCMYK, &GUID_WICPixelFormat64bppCMYK,
                             &GUID_WICPixelFormat40bppCMYKAlpha, &GUID_WICPixelFormat80bppCMYKAlpha}) {
        if (IsEqualGUID(format, *cmyk)) return StoredPixels::Cmyk;
    }
    if (IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) return StoredPixels::Indexed;
    return StoredPixels::Other;
}

// What the system says of the format; the widest common format (64 bits)
// when it says nothing, so that a limit checked on it errs on the safe side.
std::uint32_t stored_bits(IWICImagingFactory& factory, const WICPixelFormatGUID& format) {
    constexpr std::uint32_t kWidestCommonFormat = 64;
    ComPtr<IWICComponentInfo> info;
    ComPtr<IWICPixelFormatInfo> pixel_info;
    UINT bits = 0;
    // The || chain stops at the first failure, so a null info or pixel_info is never used; a
    // reported 0 bits is treated as a failure too.
    if (FAILED(factory.CreateComponentInfo(format, info.out())) ||
        FAILED(info->QueryInterface(IID_IWICPixelFormatInfo, reinterpret_cast<void**>(pixel_info.out()))) ||
        FAILED(pixel_info->GetBitsPerPixel(&bits)) || bits == 0) {
        return kWidestCommonFormat;
    }
    return bits;
}

core::Result<ComPtr<IWICImagingFactory>> make_factory() {
    ComPtr<IWICImagingFactory> factory;
    // In-process creation, which needs COM entered on this thread, as both callers do first.
    const HRESULT result =
        ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                           reinterpret_cast<void**>(factory.out()));
    if (FAILED(result)) return failure("the imaging factory could not be created", result);
    return factory;
}

// A metadata value, cleared when it goes.
struct PropertyValue {
    PROPVARIANT value;
    // PropVariantClear frees whatever string or array the reader stored; with copying deleted,
    // each value is freed exactly once.
    PropertyValue() { ::PropVariantInit(&value); }
    ~PropertyValue() { ::PropVariantClear(&value); }
    PropertyValue(const PropertyValue&) = delete;
    PropertyValue& operator=(const PropertyValue&) = delete;
};

}  // namespace

ImageFrame::ImageFrame(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
ImageFrame::ImageFrame(ImageFrame&&) noexcept = default;
ImageFrame& ImageFrame::operator=(ImageFrame&&) noexcept = default;
ImageFrame::~ImageFrame() = default;

core::Result<ImageFrame> open_first_frame(ImageContainer container, std::span<const std::uint8_t> data) {
    // InitializeFromMemory takes a DWORD size, so a buffer larger than MAXDWORD is refused before
    // the cast.
    if (data.size() > MAXDWORD) return core::make_error("the file is too large for the decoder");
    // COM is entered first and handed to Parts, so it outlives every interface created below.
    auto parts = std::make_unique<ImageFrame::Parts>(ZP_TRY(ComScope::enter()));
    parts->factory = ZP_TRY(make_factory());
    IWICImagingFactory& factory = *parts->factory.get();

    HRESULT result = factory.CreateStream(parts->stream.out());
    if (FAILED(result)) return failure("the stream could not be created", result);
    // The decoder only reads the buffer, although the call takes it writable.
    result =
        parts->stream->InitializeFromMemory(const_cast<BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    if (FAILED(result)) return failure("the stream could not be created", result);
    result = factory.CreateDecoder(container_format(container), nullptr, parts->decoder.out());
    if (FAILED(result)) return failure("the decoder could not be created", result);
    // Metadata is cached on demand, read only when metadata_number asks for it, which is one
    // reason the file's bytes must outlive the frame.
    result = parts->decoder->Initialize(parts->stream.get(), WICDecodeMetadataCacheOnDemand);
    if (FAILED(result)) return failure("the file could not be read", result);
    UINT frames = 0;
    result = parts->decoder->GetFrameCount(&frames);
    if (FAILED(result)) return failure("the file could not be read", result);
    // A file with zero frames gets its own message instead of failing at GetFrame(0).
    if (frames == 0) return core::make_error("the file holds no image");
    result = parts->decoder->GetFrame(0, parts->frame.out());
    if (FAILED(result)) return failure("the first image could not be read", result);

    UINT width = 0;
    UINT height = 0;
    result = parts->frame->GetSize(&width, &height);
    if (FAILED(result)) return failure("the size of the image could not be read", result);
    result = parts->frame->GetPixelFormat(&parts->format);
    if (FAILED(result)) return failure("the pixel format of the image could not be read", result);

    // Both are read before parts moves into the frame; stored_bits falls back to 64 when the
    // system cannot say.
    const StoredPixels stored = stored_kind(parts->format);
    const std::uint32_t bits = stored_bits(factory, parts->format);
    // The constructor is private and this function a friend, so it fills the fields directly.
    ImageFrame frame(std::move(parts));
    frame.width_ = width;
    frame.height_ = height;
    frame.stored_ = stored;
    frame.stored_bits_ = bits;
    return frame;
}

core::Result<std::uint32_t> ImageFrame::metadata_number(std::string_view query) const {
    ComPtr<IWICMetadataQueryReader> reader;
    // A reader is fetched on each call; nothing is cached between queries.
    HRESULT result = parts_->frame->GetMetadataQueryReader(reader.out());
    if (FAILED(result)) return failure("the metadata could not be read", result);
    PropertyValue item;
    result = reader->GetMetadataByName(to_wide(query).c_str(), &item.value);
    // The query text itself names the failed step, so the error reads, for example,
    // "/imgdesc/Left" with the code.
    if (FAILED(result)) return failure(std::string(query).c_str(), result);
    // Only unsigned 8-, 16- and 32-bit values are accepted, widened to 32 bits; signed and other
    // types are errors.
    switch (item.value.vt) {
        case VT_UI1:
            return std::uint32_t{item.value.bVal};
        case VT_UI2:
            return std::uint32_t{item.value.uiVal};
        case VT_UI4:
            return std::uint32_t{item.value.ulVal};
        default:
            return core::make_error(std::string(query) + ": the metadata item is not a number");
    }
}

core::Result<std::vector<PaletteColour>> ImageFrame::palette() const {
    ComPtr<IWICPalette> palette;
    HRESULT result = parts_->factory->CreatePalette(palette.out());
    if (FAILED(result)) return failure("the palette could not be created", result);
    result = parts_->frame->CopyPalette(palette.get());
    if (FAILED(result)) return failure("the palette could not be read", result);
    UINT count = 0;
    result = palette->GetColorCount(&count);
    if (FAILED(result)) return failure("the palette could not be read", result);
    std::vector<WICColor> colours(count);
    UINT copied = 0;
    // copied may be fewer than count; only the copied entries are converted and returned.
    result = palette->GetColors(count, colours.data(), &copied);
    if (FAILED(result)) return failure("the palette could not be read", result);
    std::vector<PaletteColour> entries;
    entries.reserve(copied);
    // WICColor is 0xAARRGGBB.
    for (UINT i = 0; i < copied; ++i) {
        const WICColor colour = colours[i];
        // Example: 0x80FF2010 gives red 0xFF, green 0x20, blue 0x10, alpha 0x80; each cast keeps
        // the low byte of its shift.
        entries.push_back({static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                           static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 24)});
    }
    return entries;
}

namespace {

// One copy through the system's converter (or none, when the frame is in
// the layout already); the failed call's step and code otherwise.
struct CopyFailure {
    // A null step means success, which is what the empty return {} produces.
    const char* step = nullptr;
    HRESULT result = S_OK;
};

CopyFailure copy_converted(ImageFrame::Parts& parts, CopiedPixels layout, const WICRect& rect, UINT stride,
                           UINT size, BYTE* out) {
    IWICBitmapSource* source = parts.frame.get();
    // When the frame is already in the wanted format it is read directly and no converter is made.
    if (!IsEqualGUID(parts.format, pixel_format(layout))) {
        // A converter is rebuilt only when the layout changes, so successive bands of rows in one
        // layout share one initialised converter.
        if (!parts.converter || parts.converter_layout != layout) {
            HRESULT result = parts.factory->CreateFormatConverter(parts.converter.out());
            if (FAILED(result)) return {"the pixel converter could not be created", result};
            result =
                parts.converter->Initialize(parts.frame.get(), pixel_format(layout), WICBitmapDitherTypeNone,
                                            nullptr, 0.0, WICBitmapPaletteTypeCustom);
            if (FAILED(result)) {
                // Dropped on failure so the next call builds a fresh converter rather than reusing
                // one that was never initialised.
                parts.converter.reset();
                return {"the pixels could not be converted", result};
            }
            parts.converter_layout = layout;
        }
        source = parts.converter.get();
    }
    // size is the byte count that copy_rows checked fits the caller's span.
    const HRESULT result = source->CopyPixels(&rect, stride, size, out);
    if (FAILED(result)) return {"the pixels could not be decoded", result};
    return {};
}

// Frames of 16-bit samples (native byte order) that come out in as many
// channels of 8 bits: their high bytes, a row at a time, as the other
// system's decoder reduces them. The converter cannot do some of these (16-bit
// grey or RGB to 8-bit) at all.
struct WideFormat {
    const GUID* format;
    CopiedPixels layout;
};
// Each wide format is paired with the one layout it narrows to: 16-bit grey to Grey, 48-bit RGB to
// Rgb, 64-bit RGBA to Rgba.
constexpr WideFormat kWideFormats[] = {{&GUID_WICPixelFormat16bppGray, CopiedPixels::Grey},
                                       {&GUID_WICPixelFormat48bppRGB, CopiedPixels::Rgb},
                                       {&GUID_WICPixelFormat64bppRGBA, CopiedPixels::Rgba}};

bool is_wide_as(const WICPixelFormatGUID& format, CopiedPixels layout) {
    // A format counts as wide only for its paired layout; 48bppRGB asked for as Rgba still goes
    // through the converter.
    return std::any_of(std::begin(kWideFormats), std::end(kWideFormats), [&](const WideFormat& wide) {
        return wide.layout == layout && IsEqualGUID(format, *wide.format);
    });
}

CopyFailure copy_high_bytes(const ImageFrame::Parts& parts, CopiedPixels layout, const WICRect& rect,
                            std::size_t stride, BYTE* out) {
    // samples counts 8-bit output samples a row, and the frame's row holds twice as many bytes;
    // width 10 in Rgb gives 30 samples and a 60-byte row.
    const std::size_t samples = static_cast<std::size_t>(rect.Width) * bytes_per_pixel(layout);
    std::vector<BYTE> row(samples * 2);
    for (INT y = 0; y < rect.Height; ++y) {
        // One row at a time, so the scratch buffer never holds more than a single row.
        const WICRect one_row{rect.X, rect.Y + y, rect.Width, 1};
        const HRESULT result = parts.frame->CopyPixels(&one_row, static_cast<UINT>(row.size()),
                                                       static_cast<UINT>(row.size()), row.data());
        if (FAILED(result)) return {"the pixels could not be decoded", result};
        BYTE* target = out + static_cast<std::size_t>(y) * stride;
        // In little-endian order the high byte of sample i lies at offset 2i + 1.
        for (std::size_t i = 0; i < samples; ++i) target[i] = row[i * 2 + 1];
    }
    return {};
}

}  // namespace

core::Result<void> ImageFrame::copy_rows(CopiedPixels layout, std::uint32_t first_row, std::uint32_t rows,
                                         std::span<std::uint8_t> out, std::size_t stride) const {
    // Zero rows succeed at once, which also keeps rows - 1 below from wrapping.
    if (rows == 0) return core::success();
    const std::uint64_t row_bytes = std::uint64_t{width_} * bytes_per_pixel(layout);
    // The last row needs only row_bytes, not a full stride: width 100 in Rgba, stride 512 and 3
    // rows need 512 * 2 + 400 = 1424 bytes.
    const std::uint64_t needed = std::uint64_t{stride} * (rows - 1) + row_bytes;
    // rows is compared with height_ - first_row so that no sum can overflow; needed must fit
    // CopyPixels' UINT size and the dimensions must fit WICRect's INT fields.
    if (first_row > height_ || rows > height_ - first_row || stride < row_bytes || out.size() < needed ||
        needed > UINT_MAX || width_ > INT_MAX || height_ > INT_MAX) {
        return core::make_error("the rows asked for do not fit the image or the buffer");
    }
    // Always the full width, from column 0.
    const WICRect rect{0, static_cast<INT>(first_row), static_cast<INT>(width_), static_cast<INT>(rows)};
    const CopyFailure failed = is_wide_as(parts_->format, layout)
                                   ? copy_high_bytes(*parts_, layout, rect, stride, out.data())
                                   : copy_converted(*parts_, layout, rect, static_cast<UINT>(stride),
                                                    static_cast<UINT>(needed), out.data());
    if (failed.step != nullptr) return failure(failed.step, failed.result);
    return core::success();
}

bool image_decoder_installed(ImageContainer container) {
    // This needs its own COM scope, because no frame exists to provide one.
    auto com = ComScope::enter();
    if (!com.ok()) return false;
    auto factory = make_factory();
    if (!factory.ok()) return false;
    ComPtr<IWICBitmapDecoder> decoder;
    // Creating a decoder for the container succeeds only when a codec for it is registered; the
    // decoder is released at once.
    return SUCCEEDED(factory.value()->CreateDecoder(container_format(container), nullptr, decoder.out()));
}

}  // namespace platform
