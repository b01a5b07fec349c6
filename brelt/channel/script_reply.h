#pragma once
// Answers delivered by evaluating a script in the page (message-port calls), and
// the callback channel that hands larger values over by a fetch.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "brelt/channel/command_fwd.h"
#include "brelt/channel/http.h"

namespace brelt::channel {

inline constexpr std::string_view kChannelModule = "__BRELT_CHANNEL__";
inline constexpr std::string_view kFetchCommand = "plugin:__BRELT_CHANNEL__|fetch";
inline constexpr std::string_view kChannelIdHeader = "Brelt-Channel-Id";

// JSON texts longer than this that begin with "{" or "[" are handed to JSON.parse.
inline constexpr std::size_t kJsonParseFormThreshold = 10240;
// The JSON.parse form is not used once its text would reach this size.
inline constexpr std::size_t kJsonParseFormLimit = (std::size_t{1} << 30) - 2;
// The callback channel evaluates values smaller than these directly.
inline constexpr std::size_t kDirectJsonLimit = 8192;
inline constexpr std::size_t kDirectBytesLimit = 1024;

// "window.__BRELT_INTERNALS__.runCallback(" + id + ", " + value + ")"
std::string run_callback_script(std::uint32_t id, std::string_view value);

// A JSON text as a script expression: the text itself, or the JSON.parse form for
// long objects and arrays.
std::string json_script_value(std::string_view json, std::size_t parse_form_limit = kJsonParseFormLimit);

// Bytes as a JSON array of their values, e.g. "[1,2,255]".
std::string bytes_json_array(std::span<const std::uint8_t> bytes);

// "console.error(" + text as a JSON string + ")"
std::string console_error_script(std::string_view text);

// A value parked by the callback channel until the page fetches it.
using ChannelData = std::variant<std::string /* JSON text */, std::vector<std::uint8_t>>;

// The values waiting to be fetched, by data id, each held for the document
// shown in one web view. Safe to use from any thread.
class ChannelDataStore {
public:
    std::uint32_t put(const WebviewRef& webview, ChannelData data);
    std::optional<ChannelData> take(std::uint32_t id);
    // Drops the web view's values: its document is gone (replaced or closed),
    // and no later document knows their ids.
    void forget(const WebviewRef& webview);
    std::size_t size() const;

private:
    struct Entry {
        WebviewRef webview;
        ChannelData data;
    };

    mutable std::mutex lock_;
    std::map<std::uint32_t, Entry> entries_;
    std::uint32_t next_id_ = 1;
};

// The script that delivers data to the page callback callback_id of the
// document in webview through the callback channel: runCallback directly for
// small values, otherwise a fetch of the value stored in store.
std::string callback_channel_script(ChannelDataStore& store, const WebviewRef& webview,
                                    std::uint32_t callback_id, ChannelData data);

// The channel's fetch command: takes the value named by the call's
// "Brelt-Channel-Id" header out of the store.
InvokeResponse fetch_channel_data(ChannelDataStore& store, const HttpHeaders& headers);

// The script that answers a message-port call.
struct ScriptReplyContext {
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    bool custom_protocol_ipc_blocked = false;
    bool is_fetch = false;  // the call was the channel's fetch command
    WebviewRef webview;     // where the calling document is shown
};
std::string reply_script(const InvokeResponse& response, const ScriptReplyContext& context,
                         ChannelDataStore& store);

}  // namespace brelt::channel
