#pragma once
// The ESC/POS byte stream of a ticket made of text lines.

#include <cstdint>
#include <span>
#include <vector>

#include "printing/ticket/ticket_line.h"

namespace printing::ticket {

// ESC @, then per line justification, emphasis, character size, the UTF-8
// text and a line feed, then the resets, three line feeds and a full cut.
// Its length is 17 + the sum over the lines of (10 + text bytes).
std::vector<std::uint8_t> build_ticket_bytes(std::span<const TicketLine> lines);

}  // namespace printing::ticket
