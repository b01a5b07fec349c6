// Answers to message-port calls: the scripts evaluated in the page, the
// JSON.parse form for long values and the callback channel with its fetch.

#include <gtest/gtest.h>

#include <regex>

#include "brelt/channel/command.h"
#include "brelt/channel/script_reply.h"
#include "channel_harness.h"

namespace channel_test {
namespace {

using brelt::channel::ChannelDataStore;
using nlohmann::json;

// Window and web view labels under which the tests store values in a ChannelDataStore.
const brelt::channel::WebviewRef kMain{"main", "main"};

// A JSON array text of exactly size bytes: ["xxx...x"].
std::string json_array_of_size(std::size_t size) {
    return "[\"" + std::string(size - 4, 'x') + "\"]";
}

// Expected text of a direct answer: the callback id and the value written inline.
std::string run_callback(std::uint32_t id, const std::string& value) {
    return "window.__BRELT_INTERNALS__.runCallback(" + std::to_string(id) + ", " + value + ")";
}

// Pulls the data id out of a fetch script's header literal. It returns 0 when there is none, so
// callers first check is_fetch_script.
std::uint32_t data_id_in(const std::string& script) {
    static const std::regex pattern("'Brelt-Channel-Id': '([0-9]+)'");
    std::smatch match;
    if (!std::regex_search(script, match, pattern)) return 0;
    return static_cast<std::uint32_t>(std::stoul(match[1].str()));
}

// A fetch script begins by invoking the channel's fetch command with a null payload.
bool is_fetch_script(const std::string& script) {
    return script.starts_with("window.__BRELT_INTERNALS__.invoke('plugin:__BRELT_CHANNEL__|fetch', null,");
}

// A 10240-byte array stays as written and a 10241-byte one is wrapped in JSON.parse('…'). A
// 20002-byte JSON string (20000 y's plus quotes) stays plain, because only objects and arrays are
// wrapped.
TEST(JsonScriptValue, ParseFormStartsAbove10240Bytes) {
    const std::string at_limit = json_array_of_size(10240);
    const std::string above = json_array_of_size(10241);
    EXPECT_EQ(brelt::channel::json_script_value(at_limit), at_limit);
    EXPECT_EQ(brelt::channel::json_script_value(above), "JSON.parse('" + above + "')");
    // Only objects and arrays take the parse form.
    const std::string long_string = json(std::string(20000, 'y')).dump();
    EXPECT_EQ(brelt::channel::json_script_value(long_string), long_string);
}

// The input holds an apostrophe, a backslash, escaped quotes and a raw newline, padded above 10240
// bytes. Inside the single-quoted literal, ' becomes \', each backslash is doubled, the newline
// becomes \n, and double quotes are left alone.
TEST(JsonScriptValue, ParseFormEscapesBackslashesQuotesAndLineBreaks) {
    const std::string text = "{\"a\":\"it's \\\\ \\\"q\\\"\",\n\"pad\":\"" + std::string(10300, 'p') + "\"}";
    const std::string value = brelt::channel::json_script_value(text);
    ASSERT_TRUE(value.starts_with(R"(JSON.parse('{"a":"it\'s \\\\ \\"q\\"",\n"pad")")) << value.substr(0, 60);
    EXPECT_TRUE(value.ends_with("\"}')"));
}

// A 10300-byte array is wrapped under a limit of 10301 but left plain at a limit of 10300, so the
// parse form needs a size strictly below the limit.
TEST(JsonScriptValue, ParseFormGivesWayBeforeItsLimit) {
    const std::string text = json_array_of_size(10300);
    EXPECT_EQ(brelt::channel::json_script_value(text, 10301), "JSON.parse('" + text + "')");
    EXPECT_EQ(brelt::channel::json_script_value(text, 10300), text);
}

// JSON answers switch to the callback channel at 8192 bytes. 8191 bytes are inlined and nothing is
// stored. 8192 bytes are stored once, and the script fetches them and hands the response to
// callback 5. take() returns the stored text unchanged.
TEST(CallbackChannel, JsonBelow8192BytesIsEvaluatedDirectly) {
    ChannelDataStore store;
    const std::string small = json_array_of_size(8191);
    EXPECT_EQ(brelt::channel::callback_channel_script(store, kMain, 5, small), run_callback(5, small));
    EXPECT_EQ(store.size(), 0u);

    const std::string large = json_array_of_size(8192);
    const std::string script = brelt::channel::callback_channel_script(store, kMain, 5, large);
    EXPECT_TRUE(is_fetch_script(script)) << script;
    EXPECT_NE(script.find("runCallback(5, response)"), std::string::npos) << script;
    EXPECT_EQ(store.size(), 1u);
    const auto stored = store.take(data_id_in(script));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(std::get<std::string>(*stored), large);
}

// Byte answers switch at 1024 bytes. 1023 bytes are inlined as the buffer of a Uint8Array built
// from their JSON array.
TEST(CallbackChannel, BytesBelow1024AreEvaluatedDirectly) {
    ChannelDataStore store;
    const std::vector<std::uint8_t> small(1023, 7);
    const std::string direct = brelt::channel::callback_channel_script(store, kMain, 9, small);
    EXPECT_EQ(direct,
              run_callback(9, "new Uint8Array(" + brelt::channel::bytes_json_array(small) + ").buffer"));
    EXPECT_EQ(store.size(), 0u);

    const std::vector<std::uint8_t> large(1024, 7);
    const std::string script = brelt::channel::callback_channel_script(store, kMain, 9, large);
    EXPECT_TRUE(is_fetch_script(script)) << script;
    EXPECT_EQ(store.size(), 1u);
}

// Round trip through the harness: an unblocked 9000-byte reply becomes a fetch script. The
// percent-encoded fetch command, sent over the IPC request path with the id, returns the exact
// JSON as application/json. A second fetch with the same id is an error, because the first one
// took the value out of the store.
TEST(CallbackChannel, StoredDataIsFetchedOnceThroughTheIpcScheme) {
    ChannelHarness harness;
    const std::string large = json_array_of_size(9000);
    const auto scripts = harness.post_message(harness.message("reply", {{"json", large}}, false));
    ASSERT_EQ(scripts.size(), 1u);
    ASSERT_TRUE(is_fetch_script(scripts[0])) << scripts[0];

    brelt::channel::HttpRequest fetch = harness.valid_post("plugin%3A__BRELT_CHANNEL__%7Cfetch", "null");
    fetch.headers.append("Brelt-Channel-Id", std::to_string(data_id_in(scripts[0])));
    const auto first = harness.send(fetch);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->headers.get("Brelt-Response"), "ok");
    EXPECT_EQ(first->headers.get("Content-Type"), "application/json");
    EXPECT_EQ(text_of(first->body), large);

    const auto second = harness.send(fetch);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->headers.get("Brelt-Response"), "error");
}

// fetch_channel_data answers stored bytes as OkBytes, equal byte for byte. The i * 7 pattern wraps
// modulo 256, so i = 40 stores 24.
TEST(CallbackChannel, StoredBytesAreFetchedAsOctetStream) {
    ChannelHarness harness;
    // Bytes reach the callback channel through a module; the data store is the channel's.
    ChannelDataStore store;
    std::vector<std::uint8_t> data(2000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    const std::uint32_t id = store.put(kMain, data);
    brelt::channel::HttpHeaders headers;
    headers.append("Brelt-Channel-Id", std::to_string(id));
    const brelt::channel::InvokeResponse answer = brelt::channel::fetch_channel_data(store, headers);
    EXPECT_EQ(answer.kind, brelt::channel::InvokeResponse::Kind::OkBytes);
    EXPECT_EQ(answer.bytes, data);
}

// Each unusable header is an error: no header gives the quoted "missing Brelt-Channel-Id header"
// text, "x1" is not a number, and 77 names nothing in the empty store.
TEST(CallbackChannel, FetchWithoutUsableIdIsRejected) {
    ChannelDataStore store;
    brelt::channel::HttpHeaders none;
    EXPECT_EQ(brelt::channel::fetch_channel_data(store, none).json, "\"missing Brelt-Channel-Id header\"");
    brelt::channel::HttpHeaders bad;
    bad.append("Brelt-Channel-Id", "x1");
    EXPECT_EQ(brelt::channel::fetch_channel_data(store, bad).kind, brelt::channel::InvokeResponse::Kind::Err);
    brelt::channel::HttpHeaders unknown;
    unknown.append("Brelt-Channel-Id", "77");
    EXPECT_EQ(brelt::channel::fetch_channel_data(store, unknown).kind,
              brelt::channel::InvokeResponse::Kind::Err);
}

class MessagePort : public ::testing::Test {
protected:
    // Posts one harness-built message and returns the scripts the channel asked to evaluate in the
    // page.
    std::vector<std::string> reply_to(std::string_view cmd, const json& payload, bool blocked) {
        return harness.post_message(harness.message(cmd, payload, blocked));
    }
    ChannelHarness harness;
};

// Blocked calls always answer with a single runCallback. Above 10240 bytes the value takes the
// JSON.parse form. At 9000 bytes, above the 8192 callback-channel threshold, it is still inlined.
TEST_F(MessagePort, BlockedCallsAnswerByPlainRunCallback) {
    const std::string at_limit = json_array_of_size(10240);
    const std::string above = json_array_of_size(10241);
    EXPECT_EQ(reply_to("reply", {{"json", at_limit}}, true),
              std::vector<std::string>{run_callback(ChannelHarness::kCallback, at_limit)});
    EXPECT_EQ(
        reply_to("reply", {{"json", above}}, true),
        std::vector<std::string>{run_callback(ChannelHarness::kCallback, "JSON.parse('" + above + "')")});
    // Blocked calls never take the callback channel, however large.
    EXPECT_EQ(reply_to("reply", {{"json", json_array_of_size(9000)}}, true),
              std::vector<std::string>{run_callback(ChannelHarness::kCallback, json_array_of_size(9000))});
}

// Unblocked answers follow the 8192-byte threshold: 8191 inline, 8192 a fetch script. A 9002-byte
// JSON string is inlined, since only objects and arrays go through the store.
TEST_F(MessagePort, UnblockedObjectsAndArraysTakeTheCallbackChannel) {
    const std::string small = json_array_of_size(8191);
    EXPECT_EQ(reply_to("reply", {{"json", small}}, false),
              std::vector<std::string>{run_callback(ChannelHarness::kCallback, small)});
    const auto large = reply_to("reply", {{"json", json_array_of_size(8192)}}, false);
    ASSERT_EQ(large.size(), 1u);
    EXPECT_TRUE(is_fetch_script(large[0])) << large[0];
    // A JSON string is no object or array: it is written directly.
    const std::string long_string = json(std::string(9000, 's')).dump();
    EXPECT_EQ(reply_to("reply", {{"json", long_string}}, false),
              std::vector<std::string>{run_callback(ChannelHarness::kCallback, long_string)});
}

// A failure goes to the error callback as a JSON string. Three bytes from a blocked call arrive as
// the JSON array [0,1,2]. An unknown command reaches the error callback with "not found".
TEST_F(MessagePort, FailuresAndBytesAnswerAsJson) {
    EXPECT_EQ(reply_to("fail", json::object(), false),
              std::vector<std::string>{run_callback(ChannelHarness::kError, "\"it failed\"")});
    EXPECT_EQ(reply_to("bytes", {{"count", 3}}, true),
              std::vector<std::string>{run_callback(ChannelHarness::kCallback, "[0,1,2]")});
    EXPECT_EQ(
        reply_to("nothing_here", json::object(), true),
        std::vector<std::string>{run_callback(ChannelHarness::kError, "\"Command nothing_here not found\"")});
}

TEST_F(MessagePort, FetchAnswersNeverTakeTheCallbackChannel) {
    ChannelDataStore& store = *std::make_shared<ChannelDataStore>();
    (void)store;
    // Store a large value through an unblocked call, then fetch it by message.
    const auto stored = reply_to("reply", {{"json", json_array_of_size(9000)}}, false);
    ASSERT_EQ(stored.size(), 1u);
    const json headers = {{"Brelt-Channel-Id", std::to_string(data_id_in(stored[0]))}};
    // The fetch's own answer is 9000 bytes and unblocked, yet it comes back inline rather than as
    // another fetch script.
    const auto fetched =
        harness.post_message(harness.message("plugin:__BRELT_CHANNEL__|fetch", nullptr, false, headers));
    EXPECT_EQ(fetched,
              std::vector<std::string>{run_callback(ChannelHarness::kCallback, json_array_of_size(9000))});
}

// The handler sees the posting document's URL, the payload as the call body, and the message's
// headers.
TEST_F(MessagePort, CallCarriesDocumentUrlPayloadAndHeaders) {
    harness.post_message(harness.message("echo", {{"a", 1}}, true, {{"X-Extra", "yes"}}),
                         "https://pos.zelpoparvel.app/inner.html");
    ASSERT_EQ(harness.calls().size(), 1u);
    const SeenCall& call = harness.calls().front();
    EXPECT_EQ(call.page_url, "https://pos.zelpoparvel.app/inner.html");
    EXPECT_EQ(call.body, brelt::channel::InvokeBody(json{{"a", 1}}));
    EXPECT_EQ(call.headers.get("X-Extra"), "yes");
}

// Each malformed message yields exactly one console.error script and never reaches the handler.
// The cases are: not JSON, not an object, no cmd, a negative callback, an error id of 2^32 (one
// past the uint32 range), a fractional callback, no payload, no key, a non-string header value,
// and a non-boolean customProtocolIpcBlocked.
TEST_F(MessagePort, UnreadableMessagesAreReportedInTheConsoleOnly) {
    const std::string key = harness.key();
    const std::vector<std::string> texts = {
        "not json",
        "[1,2]",
        json{{"callback", 1}, {"error", 2}, {"payload", {}}, {"__BRELT_INVOKE_KEY__", key}}.dump(),
        json{{"cmd", "echo"}, {"callback", -1}, {"error", 2}, {"payload", {}}, {"__BRELT_INVOKE_KEY__", key}}
            .dump(),
        json{{"cmd", "echo"},
             {"callback", 1},
             {"error", 4294967296},
             {"payload", {}},
             {"__BRELT_INVOKE_KEY__", key}}
            .dump(),
        json{{"cmd", "echo"}, {"callback", 1.5}, {"error", 2}, {"payload", {}}, {"__BRELT_INVOKE_KEY__", key}}
            .dump(),
        json{{"cmd", "echo"}, {"callback", 1}, {"error", 2}, {"__BRELT_INVOKE_KEY__", key}}.dump(),
        json{{"cmd", "echo"}, {"callback", 1}, {"error", 2}, {"payload", {}}}.dump(),
        json{{"cmd", "echo"},
             {"callback", 1},
             {"error", 2},
             {"payload", {}},
             {"options", {{"headers", {{"X", 1}}}}},
             {"__BRELT_INVOKE_KEY__", key}}
            .dump(),
        json{{"cmd", "echo"},
             {"callback", 1},
             {"error", 2},
             {"payload", {}},
             {"options", {{"customProtocolIpcBlocked", "yes"}}},
             {"__BRELT_INVOKE_KEY__", key}}
            .dump(),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const auto scripts = harness.post_message(text);
        ASSERT_EQ(scripts.size(), 1u);
        EXPECT_TRUE(scripts[0].starts_with("console.error(\"")) << scripts[0];
        EXPECT_TRUE(scripts[0].ends_with("\")")) << scripts[0];
    }
    EXPECT_TRUE(harness.calls().empty());
}

// With no options the call counts as unblocked. The small object is below the threshold, so it
// goes inline to callback 3.
TEST_F(MessagePort, OptionsMayBeLeftOut) {
    const json message = {{"cmd", "echo"},
                          {"callback", 3},
                          {"error", 4},
                          {"payload", {{"b", true}}},
                          {"__BRELT_INVOKE_KEY__", harness.key()}};
    // Without options the call counts as not blocked; a small object goes directly.
    EXPECT_EQ(harness.post_message(message.dump()),
              std::vector<std::string>{run_callback(3, R"({"b":true})")});
}

// A wrong key produces no script at all, not even console.error. It leaves a stderr note that
// mentions the invoke key without the harness's key.
TEST_F(MessagePort, WrongKeyIsDroppedWithoutScript) {
    json message = json::parse(harness.message("echo", json::object()));
    message["__BRELT_INVOKE_KEY__"] = "wrong";
    ::testing::internal::CaptureStderr();
    const auto scripts = harness.post_message(message.dump());
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(scripts.empty());
    EXPECT_TRUE(harness.calls().empty());
    EXPECT_NE(written.find("invoke key"), std::string::npos);
    EXPECT_EQ(written.find(harness.key()), std::string::npos);
}

// A document the web view names must be one of the application's own; one it
// does not name is served on the key, which only those documents hold.
TEST_F(MessagePort, TheSendingDocumentDecidesWhenTheWebViewNamesIt) {
    struct SenderCase {
        const char* source_url;
        bool served;
    };
    // The first document and the empty source (the web view names none) are served on the key
    // alone. Another page or an unparsable URL is refused on the error callback. Only the two
    // served cases reach the handler.
    const SenderCase cases[] = {
        {"https://pos.zelpoparvel.app/", true},
        {"", true},
        {"https://frame.example/inner.html", false},
        {"not a url", false},
    };
    const std::string refused =
        run_callback(ChannelHarness::kError, json("Command echo not allowed by ACL").dump());
    for (const SenderCase& c : cases) {
        SCOPED_TRACE(c.source_url);
        const auto scripts = harness.post_message(harness.message("echo", json::object()), c.source_url);
        EXPECT_EQ(scripts, std::vector<std::string>{c.served ? run_callback(ChannelHarness::kCallback, "{}")
                                                             : refused});
    }
    EXPECT_EQ(harness.calls().size(), 2u);
}

}  // namespace
}  // namespace channel_test
