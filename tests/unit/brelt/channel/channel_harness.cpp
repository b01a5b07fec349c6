/*
 * Wires a real CommandChannel to a null application handle, an access authority owned by the
 * harness and a scripted invoke handler that logs each call it receives. The key is read from the
 * page scripts the channel makes for the "main" web view, and valid_post builds on that key to
 * produce requests that send feeds to handle_ipc_request. message and post_message do the same for
 * port messages through handle_message. The channel holds the authority by pointer, and declaring
 * authority_ before channel_ keeps it alive for as long as the channel exists.
 */
#include "channel_harness.h"

#include <gtest/gtest.h>

#include "brelt/channel/command.h"
#include "tests/support/page_invoke_key.h"

namespace channel_test {

using brelt::channel::CommandCall;
using brelt::channel::HttpRequest;
using brelt::channel::HttpResponse;
using brelt::channel::InvokeResponse;
using nlohmann::json;

// Only Native maps to "Native"; any other value reads as "HttpHost".
const char* form_name(SchemeForm form) {
    return form == SchemeForm::Native ? "Native" : "HttpHost";
}

// The encoded command is appended as it is, so the caller controls the percent escapes and any
// query or fragment.
std::string ipc_address(SchemeForm form, std::string_view encoded_cmd) {
    const std::string base = form == SchemeForm::Native ? "ipc://localhost/" : "http://ipc.localhost/";
    return base + std::string(encoded_cmd);
}

std::string key_in_scripts(const std::vector<std::string>& scripts) {
    return testing_support::invoke_key_in_scripts(scripts);
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// The scheme names list the framework's two schemes plus "splash", so origins of all three are
// recognised. Only the front-end address is given as an allowed remote origin.
ChannelHarness::ChannelHarness(SchemeForm form) : form_(form) {
    brelt::channel::ChannelSettings settings;
    settings.scheme_form = form;
    settings.post_message_function = "(message) => __testPost(message)";
    settings.scheme_names = {"ipc", "brelt", "splash"};
    settings.frontend_url = brelt::url::Url::parse("https://pos.zelpoparvel.app/").value();
    settings.authority = &authority_;
    // Every call is recorded before it is dispatched, so calls_ also lists names the handler then
    // declines. "echo" answers "\"bytes\"" when the body is not JSON.
    settings.invoke_handler = [this](CommandCall& call) {
        calls_.push_back({call.cmd, call.body, call.url.href(), call.webview, call.headers});
        const json* payload = std::get_if<json>(&call.body);
        if (call.cmd == "echo") {
            call.resolve_json(payload != nullptr ? payload->dump() : "\"bytes\"");
        } else if (call.cmd == "fail") {
            call.reject("it failed");
        } else if (call.cmd == "reply") {
            call.resolve_json(payload->at("json").get<std::string>());
        } else if (call.cmd == "bytes") {
            // Each byte is its index cut to eight bits; a count of 3 gives 0, 1, 2.
            std::vector<std::uint8_t> data(payload->at("count").get<std::size_t>());
            for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
            call.responder.respond(InvokeResponse::ok_bytes(std::move(data)));
        } else if (call.cmd == "hold") {
            // Moving the responder out leaves the call unanswered, so send returns no response
            // until the test answers through held().
            held_.push_back(std::move(call.responder));
        } else {
            return false;
        }
        return true;
    };
    channel_ = std::make_unique<brelt::channel::CommandChannel>(app_, std::move(settings));
    // The key is taken from the scripts of the "main" web view; every web view of one channel
    // carries the same key.
    key_ = key_in_scripts(channel_->page_scripts({"main", "main"}));
}

// The Origin matches the front-end address configured in the constructor, so the request clears
// every header check, the key check and the origin check.
HttpRequest ChannelHarness::valid_post(std::string_view encoded_cmd, std::string_view body) const {
    HttpRequest request;
    request.method = "POST";
    request.uri = ipc_address(form_, encoded_cmd);
    request.headers.append("Content-Type", "application/json");
    request.headers.append("Brelt-Invoke-Key", key_);
    request.headers.append("Origin", "https://pos.zelpoparvel.app");
    request.headers.append("Brelt-Callback", std::to_string(kCallback));
    request.headers.append("Brelt-Error", std::to_string(kError));
    request.body = bytes_of(body);
    return request;
}

// The answer is captured only if it arrives during handle_ipc_request itself. A dropped or held
// request yields none, and more than one answer fails the test.
std::optional<HttpResponse> ChannelHarness::send(const HttpRequest& request, bool webview_exists) {
    std::optional<HttpResponse> captured;
    int answers = 0;
    channel_->handle_ipc_request({{"main", "main"}, std::nullopt}, webview_exists, request,
                                 brelt::channel::HttpResponder([&](HttpResponse response) {
                                     ++answers;
                                     captured = std::move(response);
                                 }));
    EXPECT_LE(answers, 1);
    return captured;
}

// "options" carries the headers and the blocked flag. The key goes under the field name the page
// script uses.
std::string ChannelHarness::message(std::string_view cmd, const json& payload, bool blocked,
                                    const json& headers) const {
    return json{{"cmd", cmd},
                {"callback", kCallback},
                {"error", kError},
                {"payload", payload},
                {"options", {{"headers", headers}, {"customProtocolIpcBlocked", blocked}}},
                {"__BRELT_INVOKE_KEY__", key_}}
        .dump();
}

// The scripts are gathered synchronously during handle_message, so an empty result means nothing
// was evaluated in answer.
std::vector<std::string> ChannelHarness::post_message(std::string_view text, std::string_view source_url) {
    std::vector<std::string> scripts;
    channel_->handle_message({{"main", "main"}, std::nullopt}, source_url, text,
                             [&](std::string script) { scripts.push_back(std::move(script)); });
    return scripts;
}

}  // namespace channel_test
