#pragma once
// The names of one call of the command channel, for headers that only pass
// calls on: they need neither the call's members nor the whole JSON library.

#include <cstdint>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "brelt/channel/webview_ref.h"

namespace brelt::channel {

struct CommandCall;
struct InvokeResponse;

// A call's payload: a JSON value, or raw bytes.
using InvokeBody = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

}  // namespace brelt::channel
