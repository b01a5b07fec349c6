#include "printing/ticket/ticket_bytes.h"

#include <initializer_list>

namespace printing::ticket {
namespace {

constexpr std::uint8_t kEsc = 0x1b;
constexpr std::uint8_t kGs = 0x1d;
constexpr std::uint8_t kLineFeed = 0x0a;

constexpr std::size_t kHeadLength = 2;      // ESC @
constexpr std::size_t kTailLength = 15;     // resets, three feeds, cut
constexpr std::size_t kPerLineLength = 10;  // three 3-byte commands and the feed

std::uint8_t justification(const std::optional<std::string>& align) {
    // Exact words only: "Center", "centre" or "left" all mean left.
    if (align == "center") return 1;
    if (align == "right") return 2;
    return 0;
}

std::uint8_t character_size(const std::optional<bool>& double_height) {
    return double_height.value_or(false) ? 0x10 : 0x00;
}

// Byte by byte into the reserved buffer: a range insert of a short constant
// list makes GCC 12 at -O3 see a copy past a two-byte buffer that cannot happen.
void append(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) out.push_back(byte);
}

}  // namespace

std::vector<std::uint8_t> build_ticket_bytes(std::span<const TicketLine> lines) {
    std::size_t length = kHeadLength + kTailLength;
    for (const TicketLine& line : lines) length += kPerLineLength + line.text.size();

    std::vector<std::uint8_t> out;
    out.reserve(length);
    append(out, {kEsc, '@'});
    for (const TicketLine& line : lines) {
        const std::uint8_t emphasis = line.bold.value_or(false) ? 1 : 0;
        append(out, {kEsc, 'a', justification(line.align), kEsc, 'E', emphasis, kGs, '!',
                     character_size(line.double_height)});
        out.insert(out.end(), line.text.begin(), line.text.end());
        out.push_back(kLineFeed);
    }
    append(out, {kEsc, 'E', 0x00, kGs, '!', 0x00, kEsc, 'a', 0x00, kLineFeed, kLineFeed, kLineFeed, kGs, 'V',
                 0x00});
    return out;
}

}  // namespace printing::ticket
