// The message-port handler of the command channel: the first line is the
// address of the sending document, the rest the posted text. "{key}" stands
// for the channel's invoke key. An answer that the callback channel parks is
// fetched back as the page would, and must arrive unchanged.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/support/channel_fixture.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

namespace {

using nlohmann::json;

constexpr std::string_view kRunCallback = "window.__BRELT_INTERNALS__.runCallback(";
constexpr std::string_view kConsoleError = "console.error(";
constexpr std::string_view kFetchStart =
    "window.__BRELT_INTERNALS__.invoke('plugin:__BRELT_CHANNEL__|fetch', null, { headers: { "
    "'Brelt-Channel-Id': '";
constexpr std::uint32_t kFetchCallback = 1;

// The one script the handler evaluates for a message, if any.
std::optional<std::string> post(fuzz::ChannelFixture& fixture, std::string_view source_url,
                                std::string_view text) {
    std::optional<std::string> evaluated;
    fixture.channel().handle_message(
        {{"main", "main"}, std::nullopt}, source_url, text, [&](std::string script) {
            fuzz::require(!evaluated, "a message is answered by at most one script");
            evaluated = std::move(script);
        });
    return evaluated;
}

// The JSON text inside "JSON.parse('...')", the escapes undone.
std::optional<std::string> unquote_parse_form(std::string_view value) {
    constexpr std::string_view kStart = "JSON.parse('";
    if (!value.starts_with(kStart) || !value.ends_with("')")) return std::nullopt;
    value = value.substr(kStart.size(), value.size() - kStart.size() - 2);
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\'') return std::nullopt;  // would end the literal early
        if (c == '\\' && ++i < value.size()) {
            c = value[i];
            if (c == 'n') c = '\n';
            if (c == 'r') c = '\r';
        }
        text += c;
    }
    return text;
}

// The value a runCallback script hands to the page, as JSON.
json callback_value(std::string_view value) {
    constexpr std::string_view kBytesStart = "new Uint8Array(";
    constexpr std::string_view kBytesEnd = ").buffer";
    if (value.starts_with(kBytesStart) && value.ends_with(kBytesEnd)) {
        value = value.substr(kBytesStart.size(), value.size() - kBytesStart.size() - kBytesEnd.size());
    }
    std::string text(value);
    if (value.starts_with("JSON.parse(")) {
        auto unquoted = unquote_parse_form(value);
        fuzz::require(unquoted.has_value(), "the JSON.parse form is one single-quoted literal");
        text = std::move(*unquoted);
    }
    json parsed = json::parse(text, nullptr, false);
    fuzz::require(!parsed.is_discarded(), "runCallback is given a JSON value");
    return parsed;
}

// The id and the value of "runCallback(id, value)".
std::pair<std::uint32_t, json> run_callback_arguments(std::string_view script) {
    script.remove_prefix(kRunCallback.size());
    fuzz::require(script.ends_with(")"), "runCallback's call is closed");
    const std::size_t comma = script.find(", ");
    fuzz::require(comma != std::string_view::npos, "runCallback gets an id and a value");
    const std::string id(script.substr(0, comma));
    fuzz::require(!id.empty() && id.find_first_not_of("0123456789") == std::string::npos,
                  "the callback id is a decimal number");
    return {static_cast<std::uint32_t>(std::stoull(id)),
            callback_value(script.substr(comma + 2, script.size() - comma - 3))};
}

// The page's fetch of a parked value, answered through the port again.
json fetch_parked(fuzz::ChannelFixture& fixture, std::string_view script) {
    const std::size_t id_end = script.find('\'', kFetchStart.size());
    const std::string data_id(script.substr(kFetchStart.size(), id_end - kFetchStart.size()));
    const json fetch = {{"cmd", "plugin:__BRELT_CHANNEL__|fetch"},
                        {"callback", kFetchCallback},
                        {"error", kFetchCallback + 1},
                        {"payload", nullptr},
                        {"options", {{"headers", {{"Brelt-Channel-Id", data_id}}}}},
                        {"__BRELT_INVOKE_KEY__", fixture.key()}};
    const auto answer = post(fixture, "https://pos.zelpoparvel.app/", fetch.dump());
    fuzz::require(answer && answer->starts_with(kRunCallback), "a parked value can be fetched");
    auto [id, value] = run_callback_arguments(*answer);
    fuzz::require(id == kFetchCallback, "the fetch resolves");
    return value;
}

// sent is the posted text: only "echo" resolves with an object or an array,
// so a parked value is the message's own payload.
void check_script(fuzz::ChannelFixture& fixture, const std::string& script, std::string_view sent) {
    if (script.starts_with(kConsoleError)) {
        fuzz::require(script.ends_with(")"), "console.error's call is closed");
        const std::string_view text(script.data() + kConsoleError.size(),
                                    script.size() - kConsoleError.size() - 1);
        fuzz::require(json::parse(text, nullptr, false).is_string(), "console.error is given a JSON string");
        return;
    }
    if (script.starts_with(kRunCallback)) {
        (void)run_callback_arguments(script);
        return;
    }
    fuzz::require(script.starts_with(kFetchStart), "an answer is runCallback, console.error or a fetch");
    const json value = fetch_parked(fixture, script);
    const json message = json::parse(sent);
    fuzz::require(value == message.at("payload"), "a parked value arrives as it was answered");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One channel for the whole run, as the client keeps one for its life. A
    // value that an input parks is fetched back by the same input, so none is
    // left for the next.
    static fuzz::ChannelFixture fixture(brelt::channel::SchemeForm::Native);
    auto [source_url, message] = fuzz::split_first_line(fuzz::as_text(data, size));
    const std::string text = fuzz::with_key(message, fixture.key());
    if (const auto script = post(fixture, source_url, text)) check_script(fixture, *script, text);
    return 0;
}
