// The "ipc" scheme handler: every step in its order, the bodies it reads and
// the responses it writes.

#include <gtest/gtest.h>

#include <functional>

#include "channel_harness.h"

namespace channel_test {
namespace {

using brelt::channel::HttpRequest;
using brelt::channel::HttpResponse;
using nlohmann::json;

// A missing header reads as "<absent>", so a failed comparison shows that it was missing rather
// than printing an empty value.
std::string header(const HttpResponse& response, std::string_view name) {
    return std::string(response.headers.get(name).value_or("<absent>"));
}

// Every response checked here carries these two headers, error answers included.
void expect_channel_headers(const HttpResponse& response) {
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(header(response, "Access-Control-Expose-Headers"), "Brelt-Response");
}

// Because ASSERT returns only from this helper, the calling test goes on running after a missing
// response.
void expect_text(const std::optional<HttpResponse>& response, int status, std::string_view text) {
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, status);
    EXPECT_EQ(header(*response, "Content-Type"), "text/plain");
    EXPECT_EQ(text_of(response->body), text);
    expect_channel_headers(*response);
}

// Each test gets a fresh harness in its parameter's form, so calls() starts out empty.
class IpcHandler : public ::testing::TestWithParam<SchemeForm> {
protected:
    ChannelHarness harness{GetParam()};
};

TEST_P(IpcHandler, OptionsAnswersEmptyWithAllowedHeaders) {
    HttpRequest request = harness.valid_post();
    request.method = "OPTIONS";
    const auto response = harness.send(request);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(response->body.empty());
    EXPECT_EQ(header(*response, "Access-Control-Allow-Headers"), "*");
    expect_channel_headers(*response);
    EXPECT_TRUE(harness.calls().empty());
}

// The method is matched case-sensitively, so "post" in lower case is refused like any other
// method.
TEST_P(IpcHandler, OtherMethodsAre405) {
    for (const char* method : {"GET", "PUT", "DELETE", "post"}) {
        HttpRequest request = harness.valid_post("ping");
        request.method = method;
        SCOPED_TRACE(method);
        expect_text(harness.send(request), 405, "only POST and OPTIONS are allowed");
    }
    EXPECT_TRUE(harness.calls().empty());
}

// Passing false for webview_exists makes the web view lookup fail, and a request that is otherwise
// valid still gets 500.
TEST_P(IpcHandler, GoneWebviewIs500) {
    expect_text(harness.send(harness.valid_post(), false), 500, "failed to acquire webview reference");
}

struct HeaderCase {
    const char* name;
    std::function<void(HttpRequest&)> change;
    const char* text;
};

// set replaces the header's value, while drop rebuilds the headers without any entry whose name is
// exactly that text, compared case-sensitively.
void set(HttpRequest& request, const char* name, std::string value) {
    request.headers.set(name, std::move(value));
}

void drop(HttpRequest& request, std::string_view name) {
    brelt::channel::HttpHeaders kept;
    for (const auto& [key, value] : request.headers.entries()) {
        if (key != name) kept.append(key, value);
    }
    request.headers = kept;
}

// Each case breaks one header of an otherwise valid request. A value with control or non-ASCII
// bytes fails as "must be a string". The ids must be unsigned decimal integers that fit 32 bits,
// so 4294967296, which is 2^32, is one past the limit. Every failure is a 500 that never reaches
// the handler.
TEST_P(IpcHandler, EachHeaderCheckAnswersItsText) {
    const std::vector<HeaderCase> cases = {
        {"media type without subtype", [](HttpRequest& r) { set(r, "Content-Type", "json"); },
         "unknown content type"},
        {"empty content type", [](HttpRequest& r) { set(r, "Content-Type", ""); }, "unknown content type"},
        {"missing key", [](HttpRequest& r) { drop(r, "Brelt-Invoke-Key"); },
         "missing Brelt-Invoke-Key header"},
        {"unreadable key", [](HttpRequest& r) { set(r, "Brelt-Invoke-Key", "k\x01y"); },
         "Brelt invoke key header value must be a string"},
        {"missing origin", [](HttpRequest& r) { drop(r, "Origin"); }, "missing Origin header"},
        {"unreadable origin", [](HttpRequest& r) { set(r, "Origin", "https://caf\xC3\xA9.example"); },
         "Origin header value must be a string"},
        {"opaque origin", [](HttpRequest& r) { set(r, "Origin", "null"); },
         "Origin header is not a valid URL"},
        {"relative origin", [](HttpRequest& r) { set(r, "Origin", "/index.html"); },
         "Origin header is not a valid URL"},
        {"missing callback", [](HttpRequest& r) { drop(r, "Brelt-Callback"); },
         "missing Brelt-Callback header"},
        {"unreadable callback", [](HttpRequest& r) { set(r, "Brelt-Callback", "1\x7F"); },
         "Brelt callback header value must be a string"},
        {"callback not a number", [](HttpRequest& r) { set(r, "Brelt-Callback", "one"); },
         "Brelt callback header value must be a numeric string"},
        {"callback negative", [](HttpRequest& r) { set(r, "Brelt-Callback", "-1"); },
         "Brelt callback header value must be a numeric string"},
        {"callback above 32 bits", [](HttpRequest& r) { set(r, "Brelt-Callback", "4294967296"); },
         "Brelt callback header value must be a numeric string"},
        {"callback empty", [](HttpRequest& r) { set(r, "Brelt-Callback", ""); },
         "Brelt callback header value must be a numeric string"},
        {"missing error", [](HttpRequest& r) { drop(r, "Brelt-Error"); }, "missing Brelt-Error header"},
        {"unreadable error", [](HttpRequest& r) { set(r, "Brelt-Error", "\x80"); },
         "Brelt error header value must be a string"},
        {"error with a fraction", [](HttpRequest& r) { set(r, "Brelt-Error", "1.5"); },
         "Brelt error header value must be a numeric string"},
        {"text body", [](HttpRequest& r) { set(r, "Content-Type", "text/plain"); },
         "content type text/plain is not implemented"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = harness.valid_post();
        c.change(request);
        expect_text(harness.send(request), 500, c.text);
    }
    EXPECT_TRUE(harness.calls().empty());
}

// Only the first failure is reported, and the later problems are not listed.
TEST_P(IpcHandler, FirstFailingCheckAnswers) {
    // Both the Origin and the Brelt-Callback header are missing and the body
    // type is not implemented: the Origin check comes first.
    HttpRequest request = harness.valid_post();
    set(request, "Content-Type", "text/plain");
    drop(request, "Origin");
    drop(request, "Brelt-Callback");
    expect_text(harness.send(request), 500, "missing Origin header");
}

// The wrong key is never compared, because the missing callback stops the request first. The empty
// stderr proves that the wrong-key log line was not reached.
TEST_P(IpcHandler, HeaderChecksComeBeforeTheKeyComparison) {
    HttpRequest request = harness.valid_post("ping");
    set(request, "Brelt-Invoke-Key", "not-the-key-at-all-x");
    drop(request, "Brelt-Callback");
    ::testing::internal::CaptureStderr();
    const auto response = harness.send(request);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    expect_text(response, 500, "missing Brelt-Callback header");
}

// A wrong key gets no response at all, only a single line on stderr. That line mentions the invoke
// key but contains neither the sent key nor the real one.
TEST_P(IpcHandler, WrongKeyIsDroppedWithOneLineNamingNeitherKey) {
    const std::string wrong_key = "0123456789abcdefghij";
    HttpRequest request = harness.valid_post("echo");
    set(request, "Brelt-Invoke-Key", wrong_key);
    ::testing::internal::CaptureStderr();
    const auto response = harness.send(request);
    const std::string written = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(response.has_value());
    EXPECT_TRUE(harness.calls().empty());
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.find('\n'), written.size() - 1) << written;
    EXPECT_NE(written.find("invoke key"), std::string::npos) << written;
    EXPECT_EQ(written.find(wrong_key), std::string::npos);
    EXPECT_EQ(written.find(harness.key()), std::string::npos);
}

// The keys tried are one character longer, one shorter (the first 19 characters) and empty.
// Reading the captured stderr only ends the capture.
TEST_P(IpcHandler, KeyThatDiffersOnlyInLengthIsDropped) {
    for (const std::string& key : {harness.key() + "x", harness.key().substr(0, 19), std::string()}) {
        HttpRequest request = harness.valid_post("echo");
        set(request, "Brelt-Invoke-Key", key);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(harness.send(request).has_value());
        ::testing::internal::GetCapturedStderr();
    }
    EXPECT_TRUE(harness.calls().empty());
}

// The expected body is the variant the invoke handler receives, either raw bytes or parsed JSON.
struct BodyCase {
    const char* name;
    std::optional<std::string> content_type;  // none: no header
    std::string body;
    brelt::channel::InvokeBody expected;
};

// A request with no usable media type, or with octet-stream, passes its bytes through unchanged.
// JSON is recognised whatever its case and parameters, and an empty JSON body becomes an empty
// object.
TEST_P(IpcHandler, BodyIsReadByContentType) {
    const std::vector<BodyCase> cases = {
        {"no content type", std::nullopt, "{}", brelt::channel::InvokeBody(bytes_of("{}"))},
        {"unreadable content type", "application/json\x80", "{}", brelt::channel::InvokeBody(bytes_of("{}"))},
        {"octet stream", "application/octet-stream", "\x01\x02",
         brelt::channel::InvokeBody(bytes_of("\x01\x02"))},
        {"empty JSON", "application/json", "", brelt::channel::InvokeBody(json::object())},
        {"JSON", "application/json", R"({"a":[1,"b"]})", brelt::channel::InvokeBody(json{{"a", {1, "b"}}})},
        {"JSON with parameters", "application/json; charset=utf-8", "null",
         brelt::channel::InvokeBody(json())},
        {"JSON in capitals", "Application/JSON", "7", brelt::channel::InvokeBody(json(7))},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = harness.valid_post("echo", c.body);
        if (c.content_type) {
            set(request, "Content-Type", *c.content_type);
        } else {
            drop(request, "Content-Type");
        }
        const std::size_t seen = harness.calls().size();
        const auto response = harness.send(request);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, 200);
        ASSERT_EQ(harness.calls().size(), seen + 1);
        EXPECT_EQ(harness.calls().back().body, c.expected);
    }
}

// The body is cut off after the colon, so the reader's own message is returned as a 500 and the
// handler is not called.
TEST_P(IpcHandler, UnparsableJsonAnswersTheReadersText) {
    const auto response = harness.send(harness.valid_post("echo", "{\"a\":"));
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 500);
    EXPECT_EQ(header(*response, "Content-Type"), "text/plain");
    EXPECT_NE(text_of(response->body).find("parse error"), std::string::npos) << text_of(response->body);
    EXPECT_TRUE(harness.calls().empty());
}

// Every answer is a 200; Brelt-Response tells success from failure. A rejection or an unknown
// command comes back as a JSON string, and raw bytes come back as octet-stream.
TEST_P(IpcHandler, AnswersCarryTheirKind) {
    struct AnswerCase {
        const char* cmd;
        std::string body;
        const char* verdict;
        const char* content_type;
        std::string answer;
    };
    const std::vector<AnswerCase> cases = {
        {"echo", R"({"x":1})", "ok", "application/json", R"({"x":1})"},
        {"fail", "{}", "error", "application/json", "\"it failed\""},
        {"bytes", R"({"count":3})", "ok", "application/octet-stream", std::string("\x00\x01\x02", 3)},
        {"nothing_handles_this", "{}", "error", "application/json",
         "\"Command nothing_handles_this not found\""},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.cmd);
        const auto response = harness.send(harness.valid_post(c.cmd, c.body));
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(header(*response, "Brelt-Response"), c.verdict);
        EXPECT_EQ(header(*response, "Content-Type"), c.content_type);
        EXPECT_EQ(text_of(response->body), c.answer);
        expect_channel_headers(*response);
    }
}

// Names are percent-decoded and passed on without any other change. Escapes that do not form
// UTF-8, such as a lone %FF or a cut-off sequence, become the replacement sequence shown. A
// malformed escape stays literal, and a query or fragment is dropped.
TEST_P(IpcHandler, CommandNamesArriveDecodedAndUnchanged) {
    struct NameCase {
        const char* encoded;
        const char* expected;
    };
    const std::vector<NameCase> cases = {
        {"my%3Acommand%7Cname", "my:command|name"},
        {"caf%C3%A9%20%E6%97%A5%E6%9C%AC", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
        {"Plugin%3Aapp%7Cversion", "Plugin:app|version"},
        {"a%FFb",
         "a\xEF\xBF\xBD"
         "b"},
        {"%E6%97", "\xEF\xBF\xBD"},
        {"bad%zzescape", "bad%zzescape"},
        {"ping?query=1#part", "ping"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.encoded);
        const auto response = harness.send(harness.valid_post(c.encoded));
        ASSERT_TRUE(response.has_value());
        ASSERT_FALSE(harness.calls().empty());
        EXPECT_EQ(harness.calls().back().cmd, c.expected);
    }
}

// The call's page address is the request's Origin, and X-Extra shows that the request's headers
// reach the call along with the others.
TEST_P(IpcHandler, CallCarriesOriginWebviewAndHeaders) {
    const std::string splash =
        GetParam() == SchemeForm::Native ? "splash://index" : "http://splash.localhost/";
    HttpRequest request = harness.valid_post("echo");
    set(request, "Origin", splash);
    request.headers.append("X-Extra", "yes");
    ASSERT_TRUE(harness.send(request).has_value());
    ASSERT_EQ(harness.calls().size(), 1u);
    const SeenCall& call = harness.calls().front();
    EXPECT_EQ(call.page_url, splash);
    EXPECT_EQ(call.webview.window_label, "main");
    EXPECT_EQ(call.headers.get("X-Extra"), "yes");
}

// The request's Origin, which the web view sets and a page cannot, decides:
// a page of another origin that holds the key is still refused.
TEST_P(IpcHandler, ApplicationCommandsOfOtherOriginsAreRefusedWhateverTheKey) {
    const bool native = GetParam() == SchemeForm::Native;
    // Only the front-end origin exactly, without any port, and the content origin in the web
    // view's own form are served. The splash origin in the other form, a look-alike host and an
    // address with user information are refused as well. A refusal still answers 200, with an
    // error verdict.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://pos.zelpoparvel.app", true},
        {native ? "brelt://localhost" : "http://brelt.localhost", true},
        {"https://pos.zelpoparvel.app:8443", false},
        {"http://127.0.0.1:18765", false},
        {"https://ads.example", false},
        {native ? "http://splash.localhost" : "splash://index", false},
        {"https://brelt.evil.example", false},
        {"http://splash.localhost@evil.example", false},
    };
    for (const auto& [origin, served] : cases) {
        SCOPED_TRACE(origin);
        HttpRequest request = harness.valid_post("echo", R"({"a":1})");
        set(request, "Origin", origin);
        const std::size_t calls_before = harness.calls().size();
        const auto response = harness.send(request);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(header(*response, "Brelt-Response"), served ? "ok" : "error");
        EXPECT_EQ(text_of(response->body), served ? R"({"a":1})" : R"("Command echo not allowed by ACL")");
        EXPECT_EQ(harness.calls().size(), calls_before + (served ? 1 : 0));
    }
}

// The harness's authority holds no grants, so every "plugin:" name is refused before the handler
// sees it. That includes an unknown module and the bare prefix.
TEST_P(IpcHandler, FrameworkCommandsWithoutGrantAreRefused) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"plugin%3Awindow%7Cstart_dragging", "plugin:window|start_dragging"},
        {"plugin%3Anosuchmodule%7Cx", "plugin:nosuchmodule|x"},
        {"plugin%3A", "plugin:"},
    };
    for (const auto& [encoded, cmd] : cases) {
        SCOPED_TRACE(cmd);
        const auto response = harness.send(harness.valid_post(encoded));
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(header(*response, "Brelt-Response"), "error");
        EXPECT_EQ(text_of(response->body),
                  json("Command " + std::string(cmd) + " not allowed by ACL").dump());
    }
    EXPECT_TRUE(harness.calls().empty());
}

// Each test runs in both forms, named "Native" and "HttpHost" through form_test_name.
INSTANTIATE_TEST_SUITE_P(BothSchemeForms, IpcHandler,
                         ::testing::Values(SchemeForm::Native, SchemeForm::HttpHost),
                         form_test_name<::testing::TestParamInfo<SchemeForm>>);

}  // namespace
}  // namespace channel_test
