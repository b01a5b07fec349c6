#pragma once
// One call of the command channel, as the host side sees it after parsing.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "brelt/channel/command_fwd.h"
#include "brelt/channel/http.h"
#include "brelt/channel/webview_ref.h"
#include "brelt/url/url.h"
#include "core/json/wide_integers.h"

namespace brelt {
class AppHandle;
}

namespace brelt::channel {

// The answer to one call.
struct InvokeResponse {
    enum class Kind { OkJson, OkBytes, Err };
    Kind kind = Kind::OkJson;
    std::string json;                 // OkJson: a JSON text; Err: the failure value as JSON
    std::vector<std::uint8_t> bytes;  // OkBytes

    static InvokeResponse ok_json(std::string text) { return {Kind::OkJson, std::move(text), {}}; }
    static InvokeResponse ok_bytes(std::vector<std::uint8_t> data) {
        return {Kind::OkBytes, {}, std::move(data)};
    }
    // Rejects with a text, written as a JSON string (bytes that are not UTF-8
    // become U+FFFD, so that a rejection can always be written).
    static InvokeResponse error_text(std::string_view text) {
        return {
            Kind::Err,
            nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
            {}};
    }
};

using InvokeResponder = Responder<InvokeResponse>;

struct CommandCall {
    std::string cmd;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    url::Url url;  // the page URL
    // False when the transport cannot tell which page sent the call (a web
    // view whose message port names no sender); url is then empty.
    bool url_known = true;
    InvokeBody body;
    // The written digits of body's integers too wide for 64 bits, for error texts.
    core::json::WideIntegers wide_integers;
    HttpHeaders headers;
    std::string invoke_key;
    WebviewRef webview;
    const AppHandle* app = nullptr;  // valid for the length of the call
    InvokeResponder responder;

    void resolve_json(std::string json_text) {
        responder.respond(InvokeResponse::ok_json(std::move(json_text)));
    }
    void reject(std::string_view text) { responder.respond(InvokeResponse::error_text(text)); }
};

}  // namespace brelt::channel
