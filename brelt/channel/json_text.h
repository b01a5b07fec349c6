#pragma once
// The channel's JSON reading, with the reader's error as a plain text.

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace brelt::channel {

// Parses one JSON text; the error is the reader's message.
core::Result<nlohmann::json> parse_json(std::string_view text);

}  // namespace brelt::channel
