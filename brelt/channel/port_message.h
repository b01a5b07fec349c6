#pragma once
// Reading one call from a text posted through the web view's message port.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "brelt/channel/http.h"
#include "core/json/wide_integers.h"
#include "core/result.h"

namespace brelt::channel {

struct PortMessage {
    std::string cmd;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    nlohmann::json payload;
    core::json::WideIntegers wide_integers;  // of payload
    HttpHeaders headers;                     // options.headers
    bool custom_protocol_ipc_blocked = false;
    std::string invoke_key;
};

// The error is the reader's text, for the page's console. The payload may nest
// as deep as an "ipc" body; the message around it adds one level.
core::Result<PortMessage> parse_port_message(std::string_view text);

}  // namespace brelt::channel
