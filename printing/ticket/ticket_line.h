#pragma once
// One line of a ticket as the web application sends it, and its JSON reader.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/json/wide_integers.h"
#include "core/result.h"

namespace printing::ticket {

struct TicketLine {
    std::string text;                  // UTF-8, sent to the printer unchanged
    std::optional<std::string> align;  // "center" or "right"; anything else is left
    std::optional<bool> bold;
    std::optional<bool> double_height;

    friend bool operator==(const TicketLine&, const TicketLine&) = default;
};

// Reads one element of `lines`: either an object with the members "text",
// "align", "bold" and "double_height" (others ignored, null counts as absent
// for the optional ones) or an array of those four values in that order.
// The error is the reader's text, e.g. "missing field `text`"; wide names the
// integers too wide for 64 bits as written.
core::Result<TicketLine> read_ticket_line(
    const nlohmann::json& value, const core::json::WideIntegers& wide = core::json::WideIntegers::none());

}  // namespace printing::ticket
