/*
 * Reads USB string descriptors with one GET_DESCRIPTOR control request each, and decodes their
 * UTF-16LE payload to UTF-8. Both readers pass a 255-byte stack buffer to request(), which checks
 * the reply's header and returns a view into that buffer, so the payload is only usable while the
 * caller's buffer lives. read_string_languages asks for string 0 and turns each two-byte unit into
 * a language id. read_string_descriptor asks for the given index and language and hands the
 * payload to utf16le_to_utf8. A failed transfer, a malformed length or a bad surrogate gives an
 * empty optional, not an error text.
 */
#include "printing/usb/usb_string_descriptor.h"

#include <array>

#include "core/utf8.h"

namespace printing::usb {
namespace {

constexpr std::uint8_t kRequestTypeStandardDeviceIn = 0x80;
constexpr std::uint8_t kRequestGetDescriptor = 6;
constexpr std::uint16_t kDescriptorTypeString = 0x03;
// 255, not 256: the descriptor's length byte cannot say more.
constexpr std::size_t kBufferSize = 255;
constexpr unsigned kTimeoutMs = 500;

using Buffer = std::array<std::uint8_t, kBufferSize>;

// The payload after the two header bytes of an accepted reply: at least two
// bytes long, an even length, and the length that its first byte states.
std::optional<std::span<const std::uint8_t>> request(platform::UsbApi& api, platform::UsbDeviceHandle* handle,
                                                     std::uint8_t string_index, std::uint16_t index,
                                                     Buffer& buffer) {
    // The descriptor type goes in the high byte and the string index in the low byte, so string 3
    // gives 0x0303.
    const auto value = static_cast<std::uint16_t>(kDescriptorTypeString << 8 | string_index);
    const int length = api.control_transfer(handle, kRequestTypeStandardDeviceIn, kRequestGetDescriptor,
                                            value, index, buffer, kTimeoutMs);
    // A negative (failed) transfer result is caught by the first test. A 10-byte reply whose first
    // byte is 10 yields an 8-byte payload, which is four UTF-16 units.
    if (length < 2 || length % 2 != 0 || buffer[0] != length) return std::nullopt;
    return std::span<const std::uint8_t>(buffer).subspan(2, static_cast<std::size_t>(length) - 2);
}

// Little-endian: the bytes 0x34, 0x12 give 0x1234. The caller keeps 2 * unit + 1 inside the span.
std::uint16_t unit_at(std::span<const std::uint8_t> bytes, std::size_t unit) {
    return static_cast<std::uint16_t>(bytes[2 * unit] | bytes[2 * unit + 1] << 8);
}

bool is_high_surrogate(std::uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(std::uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::optional<std::vector<std::uint16_t>> read_string_languages(platform::UsbApi& api,
                                                                platform::UsbDeviceHandle* handle) {
    Buffer buffer;
    const auto payload = request(api, handle, 0, 0, buffer);
    if (!payload) return std::nullopt;
    // request() only accepts even lengths, so the division is exact; an empty payload gives an
    // empty list.
    std::vector<std::uint16_t> languages(payload->size() / 2);
    for (std::size_t i = 0; i < languages.size(); ++i) languages[i] = unit_at(*payload, i);
    return languages;
}

std::optional<std::string> read_string_descriptor(platform::UsbApi& api, platform::UsbDeviceHandle* handle,
                                                  std::uint8_t string_index, std::uint16_t language_id) {
    Buffer buffer;
    const auto payload = request(api, handle, string_index, language_id, buffer);
    if (!payload) return std::nullopt;
    return utf16le_to_utf8(*payload);
}

std::optional<std::string> utf16le_to_utf8(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    const std::size_t units = bytes.size() / 2;
    std::string out;
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four bytes from
    // two units, so this bound always holds.
    out.reserve(units * 3);
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint16_t unit = unit_at(bytes, i);
        // A low surrogate is only accepted straight after a high one, which the branch below
        // consumes.
        if (is_low_surrogate(unit)) return std::nullopt;
        if (!is_high_surrogate(unit)) {
            core::append_utf8(out, unit);
            continue;
        }
        if (i + 1 == units) return std::nullopt;
        const std::uint16_t low = unit_at(bytes, ++i);
        if (!is_low_surrogate(low)) return std::nullopt;
        // For example, 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        core::append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
    }
    return out;
}

}  // namespace printing::usb
