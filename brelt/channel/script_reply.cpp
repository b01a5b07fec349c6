/*
 * Turns an invoke response into a script that runs the page's success or error callback. Small
 * values are inlined. Large object or array JSON and large byte blocks are parked in a
 * ChannelDataStore. In that case the script has the page invoke the channel's fetch command with
 * the entry's id, and fetch_channel_data answers by taking the entry. Each store method holds its
 * mutex.
 */
#include "brelt/channel/script_reply.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "brelt/channel/command.h"

namespace brelt::channel {
namespace {

// Judged by the first character only, so leading whitespace gives false.
bool is_object_or_array(std::string_view json) {
    return !json.empty() && (json.front() == '{' || json.front() == '[');
}

// The JSON text inside a single-quoted script string. Raw line breaks, which
// only pretty-printed JSON holds between tokens, would end the literal, so they
// are escaped too.
std::string single_quoted_body(std::string_view json) {
    std::string text;
    text.reserve(json.size() + json.size() / 16 + 8);
    for (const char c : json) {
        switch (c) {
            case '\\':
            case '\'':
                text += '\\';
                text += c;
                break;
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            default:
                text += c;
        }
    }
    return text;
}

// For callback 12 and data 3, this invokes the fetch command with a null payload and the channel
// id header '3', then runs callback 12 with the fetched value. A failure only reaches
// console.error.
std::string fetch_script(std::uint32_t callback_id, std::uint32_t data_id) {
    const std::string callback = std::to_string(callback_id);
    std::string script = "window.__BRELT_INTERNALS__.invoke('";
    script += kFetchCommand;
    script += "', null, { headers: { '";
    script += kChannelIdHeader;
    script += "': '" + std::to_string(data_id) + "' } })";
    script += ".then((response) => window.__BRELT_INTERNALS__.runCallback(" + callback + ", response))";
    script += ".catch(console.error)";
    return script;
}

}  // namespace

// value is spliced in as written, so it must be a script expression.
std::string run_callback_script(std::uint32_t id, std::string_view value) {
    std::string script = "window.__BRELT_INTERNALS__.runCallback(";
    script += std::to_string(id);
    script += ", ";
    script += value;
    script += ')';
    return script;
}

// Short texts and scalars stay as JSON, which is already a script expression. A longer object or
// array becomes JSON.parse('…'): for example, {"a":"it's"} gives JSON.parse('{"a":"it\'s"}'). The
// plain JSON is kept if the escaped body reaches parse_form_limit.
std::string json_script_value(std::string_view json, std::size_t parse_form_limit) {
    if (json.size() <= kJsonParseFormThreshold || !is_object_or_array(json)) return std::string(json);
    std::string body = single_quoted_body(json);
    if (body.size() >= parse_form_limit) return std::string(json);
    return "JSON.parse('" + body + "')";
}

// Bytes 1, 2, 255 give [1,2,255]. Four characters per byte covers three digits and a comma.
std::string bytes_json_array(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 4 + 2);
    text += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) text += ',';
        text += std::to_string(bytes[i]);
    }
    text += ']';
    return text;
}

std::string console_error_script(std::string_view text) {
    const std::string quoted =
        nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "console.error(" + quoted + ")";
}

std::uint32_t ChannelDataStore::put(const WebviewRef& webview, ChannelData data) {
    std::lock_guard guard(lock_);
    // Ids count up and wrap around. Zero and ids still parked are skipped, so 0 never names an
    // entry.
    std::uint32_t id = next_id_++;
    while (id == 0 || entries_.contains(id)) id = next_id_++;
    entries_.emplace(id, Entry{webview, std::move(data)});
    return id;
}

// One-shot: a second take of the same id gives nullopt.
std::optional<ChannelData> ChannelDataStore::take(std::uint32_t id) {
    std::lock_guard guard(lock_);
    const auto entry = entries_.find(id);
    if (entry == entries_.end()) return std::nullopt;
    ChannelData data = std::move(entry->second.data);
    entries_.erase(entry);
    return data;
}

void ChannelDataStore::forget(const WebviewRef& webview) {
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [&](const auto& entry) { return entry.second.webview == webview; });
}

std::size_t ChannelDataStore::size() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

std::string callback_channel_script(ChannelDataStore& store, const WebviewRef& webview,
                                    std::uint32_t callback_id, ChannelData data) {
    // Strings under kDirectJsonLimit are inlined as given, and bytes under kDirectBytesLimit as an
    // ArrayBuffer built from a number array. Anything else is parked and fetched.
    if (const auto* json = std::get_if<std::string>(&data); json && json->size() < kDirectJsonLimit) {
        return run_callback_script(callback_id, *json);
    }
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&data);
        bytes && bytes->size() < kDirectBytesLimit) {
        return run_callback_script(callback_id, "new Uint8Array(" + bytes_json_array(*bytes) + ").buffer");
    }
    const std::uint32_t data_id = store.put(webview, std::move(data));
    return fetch_script(callback_id, data_id);
}

InvokeResponse fetch_channel_data(ChannelDataStore& store, const HttpHeaders& headers) {
    const auto value = headers.get(kChannelIdHeader);
    if (!value) return InvokeResponse::error_text("missing Brelt-Channel-Id header");
    std::uint32_t id = 0;
    const char* end = value->data() + value->size();
    // The header must be all decimal digits within 32 bits. "42" passes, while "", "4x", "-1",
    // "+1" and any value that overflows fail.
    const auto [stop, status] = std::from_chars(value->data(), end, id);
    if (value->empty() || status != std::errc() || stop != end) {
        return InvokeResponse::error_text("Brelt-Channel-Id header value must be a numeric string");
    }
    auto data = store.take(id);
    if (!data) return InvokeResponse::error_text("no channel data with id " + std::to_string(id));
    if (auto* json = std::get_if<std::string>(&*data)) return InvokeResponse::ok_json(std::move(*json));
    return InvokeResponse::ok_bytes(std::get<std::vector<std::uint8_t>>(std::move(*data)));
}

std::string reply_script(const InvokeResponse& response, const ScriptReplyContext& context,
                         ChannelDataStore& store) {
    switch (response.kind) {
        case InvokeResponse::Kind::OkJson:
            // Object or array JSON is parked only when the page still uses the custom protocol and
            // the call is not itself the fetch. Otherwise a fetch's reply would be parked again.
            if (!context.custom_protocol_ipc_blocked && !context.is_fetch &&
                is_object_or_array(response.json)) {
                return callback_channel_script(store, context.webview, context.callback, response.json);
            }
            return run_callback_script(context.callback, json_script_value(response.json));
        case InvokeResponse::Kind::OkBytes:
            // Bytes always go inline as a JSON number array.
            return run_callback_script(context.callback, json_script_value(bytes_json_array(response.bytes)));
        case InvokeResponse::Kind::Err:
            break;
    }
    return run_callback_script(context.error, json_script_value(response.json));
}

}  // namespace brelt::channel
