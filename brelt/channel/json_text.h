#pragma once
// The channel's JSON reading: every text a page sends (an "ipc" body, a
// message-port message) is read here, with the nesting of its arrays and
// objects bounded, so that no call can make a later step (copying, writing or
// comparing the value, all of which recurse) run off the stack.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/wide_integers.h"
#include "core/result.h"

namespace brelt::channel {

// The deepest nesting of arrays and objects a call's payload may have: far
// more than a page's data needs, far less than the recursive steps after the
// parse can take on the loop thread's stack (even with sanitizers).
inline constexpr std::size_t kMaxPayloadDepth = 256;

struct JsonText {
    nlohmann::json value;
    // Integer literals too wide for 64 bits, kept as doubles in value.
    core::json::WideIntegers wide_integers;
};

// Parses one JSON text whose arrays and objects nest at most max_depth deep;
// the error is the reader's message ("parse error at line 1, column 5: ...").
core::Result<JsonText> parse_json(std::string_view text, std::size_t max_depth);

}  // namespace brelt::channel
