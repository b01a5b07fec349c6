// The "ipc" scheme handler of the command channel, for one request written as
// text: "METHOD ADDRESS" on the first line, then one "Name: value" line per
// header, an empty line and the body. "{key}" in the address or a header
// stands for the channel's invoke key. An address on "http:" is sent to a
// channel of the host form ("http://ipc.localhost/..."), any other to one of
// the native form ("ipc://localhost/...").

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz/support/channel_fixture.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

namespace {

using brelt::channel::HttpRequest;
using brelt::channel::HttpResponse;

HttpRequest read_request(std::string_view text, const std::string& key) {
    HttpRequest request;
    auto [request_line, rest] = fuzz::split_first_line(text);
    const std::size_t space = request_line.find(' ');
    request.method = std::string(request_line.substr(0, space));
    if (space != std::string_view::npos) request.uri = fuzz::with_key(request_line.substr(space + 1), key);
    while (!rest.empty()) {
        auto [line, after] = fuzz::split_first_line(rest);
        rest = after;
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        std::string_view value =
            colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        if (value.starts_with(' ')) value.remove_prefix(1);
        request.headers.append(std::string(line.substr(0, colon)), fuzz::with_key(value, key));
    }
    request.body.assign(rest.begin(), rest.end());
    return request;
}

// What every answer of the handler keeps, whatever the request.
void check_response(const HttpResponse& response) {
    fuzz::require(response.headers.get("Access-Control-Allow-Origin") == "*",
                  "every answer allows any origin");
    const auto outcome = response.headers.get("Brelt-Response");
    if (!outcome) {
        fuzz::require(response.status == 200 || response.status == 405 || response.status == 500,
                      "an answer without an outcome is the pre-flight, 405 or 500");
        return;
    }
    fuzz::require(response.status == 200, "a call's answer has status 200");
    fuzz::require(*outcome == "ok" || *outcome == "error", "the outcome is \"ok\" or \"error\"");
    const auto type = response.headers.get("Content-Type");
    if (type == "application/json") {
        fuzz::require(nlohmann::json::accept(response.body), "a JSON answer is JSON the page can parse");
    } else {
        fuzz::require(type == "application/octet-stream" && *outcome == "ok",
                      "any other answer is a successful byte answer");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const bool host_form = text.find(" http:") < text.find('\n');
    // One channel of each form for the whole run, as the client keeps one for
    // its life: making the key and the page scripts would cost more than the
    // request. The "ipc" scheme leaves nothing behind in it.
    static fuzz::ChannelFixture native(brelt::channel::SchemeForm::Native);
    static fuzz::ChannelFixture host(brelt::channel::SchemeForm::HttpHost);
    fuzz::ChannelFixture& fixture = host_form ? host : native;
    const HttpRequest request = read_request(text, fixture.key());
    std::optional<HttpResponse> answer;
    fixture.channel().handle_ipc_request(
        {{"main", "main"}, std::nullopt}, true, request,
        brelt::channel::HttpResponder([&](HttpResponse response) { answer = std::move(response); }));
    if (answer) check_response(*answer);
    return 0;
}
