#pragma once
// Reading one call from a POST on the "ipc" scheme: the command name from the
// address, the channel's headers and the body. The first failing check gives
// the text that the page receives with status 500.

#include <cstdint>
#include <string>
#include <string_view>

#include "brelt/channel/command.h"
#include "brelt/channel/http.h"
#include "brelt/url/url.h"
#include "core/json/wide_integers.h"
#include "core/result.h"

namespace brelt::channel {

struct IpcCall {
    std::string cmd;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    url::Url page_url;  // the request's "Origin"
    InvokeBody body;
    core::json::WideIntegers wide_integers;  // of a JSON body
    std::string invoke_key;
};

core::Result<IpcCall> parse_ipc_request(const HttpRequest& request);

// The command name: the address's path without its leading "/", percent-decoded,
// with byte sequences that are not UTF-8 replaced by U+FFFD.
std::string command_name_from_uri(std::string_view uri);

}  // namespace brelt::channel
