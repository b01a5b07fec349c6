#pragma once
// USB string descriptors: the language list and one string, each read with a
// GET_DESCRIPTOR control request. A request that fails in any way gives
// nothing; the caller only ever falls back on a text of its own.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/usb_api.h"

namespace printing::usb {

// The language ids the device offers, in its order (possibly none).
std::optional<std::vector<std::uint16_t>> read_string_languages(platform::UsbApi& api,
                                                                platform::UsbDeviceHandle* handle);

// String string_index in the given language, decoded to UTF-8 (possibly empty).
std::optional<std::string> read_string_descriptor(platform::UsbApi& api, platform::UsbDeviceHandle* handle,
                                                  std::uint8_t string_index, std::uint16_t language_id);

// Strict UTF-16LE to UTF-8: an odd byte count or an unpaired surrogate gives nothing.
std::optional<std::string> utf16le_to_utf8(std::span<const std::uint8_t> bytes);

}  // namespace printing::usb
