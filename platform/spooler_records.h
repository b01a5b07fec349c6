#pragma once
// How enumeration lays printer records out in the caller's buffer: the array of
// SpoolerPrinterRecord first, then every text, zero-terminated, that the
// records point to. Shared by every SpoolerApi implementation and the fakes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/spooler_api.h"

namespace platform {

// The texts of one printer before they are laid out; an absent text becomes a null pointer.
struct SpoolerPrinterTexts {
    std::optional<std::string> name;
    std::optional<std::string> driver;
    std::optional<std::string> port;
};

enum class RecordsFill {
    Filled,
    BufferTooSmall,  // `needed` tells the size to ask for
    TooLarge,        // more than a 32-bit size can tell
};

// Sets `needed` to the size that `printers` take and, when `buffer` holds that
// many bytes, writes them into it and sets `returned`. The buffer must be
// aligned for SpoolerPrinterRecord.
RecordsFill fill_printer_records(std::span<const SpoolerPrinterTexts> printers, std::span<std::byte> buffer,
                                 std::uint32_t& needed, std::uint32_t& returned);

// The `count` records at the start of a buffer that enumeration filled.
std::span<const SpoolerPrinterRecord> printer_records_in(std::span<const std::byte> buffer,
                                                         std::uint32_t count);

}  // namespace platform
