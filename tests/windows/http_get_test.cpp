// The WinHTTP download against the loopback HTTP server of the tests: bodies,
// limits, redirects, refused and silent servers, and the texts of failures.

#include "platform/http_get.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/environment.h"
#include "platform/os_error.h"
#include "tests/support/http_test_server.h"
#include "tests/support/loopback_listener.h"

namespace {

using namespace std::chrono_literals;
using platform::HttpFailure;
using platform::HttpGetStage;
using zp_test::HttpRequest;
using zp_test::HttpResponse;
using zp_test::HttpTestServer;
using Clock = std::chrono::steady_clock;

// The schemes that limits() allows: both plain and TLS HTTP.
constexpr std::array<std::string_view, 2> kWebSchemes = {"http", "https"};
// Upper slack on the elapsed time in the time-out tests.
constexpr auto kCeiling = 10s;  // what a server should have seen long before

// Bytes that a text-mode reader or a NUL-terminated copy would change.
std::string binary_body(std::size_t size) {
    std::string body(size, '\0');
    // The values vary and include NUL bytes: i=0 gives 0, i=1 gives 131, and i=2 gives 262 & 0xff
    // = 6. The i/251 term shifts the pattern so it does not simply repeat every 256 bytes.
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return body;
}

const std::string& small_body() {
    // The explicit length 11 keeps the embedded NUL and the two bytes after it. Without it the
    // literal would stop at the first NUL. The result is 5011 bytes in all.
    static const std::string body = std::string("\x89PNG\r\n\x1a\n\0\r\n", 11) + binary_body(5000);
    return body;
}

const std::string& large_body() {
    static const std::string body = binary_body(3 << 20);
    return body;
}

// Serves the bodies, a 404 page elsewhere, and /hop/N redirects N times
// (relative targets) before it reaches the small body.
HttpResponse route(const HttpRequest& request) {
    // The query is not part of path(): the request for /small?v=3&size=big gets the small body.
    const std::string path = request.path();
    if (path == "/small") return HttpResponse::ok(small_body());
    if (path == "/large") return HttpResponse::ok(large_body());
    if (path.starts_with("/hop/")) {
        // Reads the number after "/hop/". The relative target "../hop/N-1" resolves against /hop/N
        // to /hop/N-1, so /hop/2 goes to /hop/1, then /hop/0, then the body, in three requests.
        const int left = std::atoi(path.c_str() + 5);
        return left == 0 ? HttpResponse::ok(small_body())
                         : HttpResponse::redirect("../hop/" + std::to_string(left - 1));
    }
    if (path == "/to-file") return HttpResponse::redirect("file:///C:/windows/win.ini");
    if (path == "/silent") return HttpResponse::no_answer();
    // Longer than the 1 MiB limit of the case that uses it.
    if (path == "/endless") return HttpResponse::endless("start", "application/octet-stream", 8 << 20);
    if (path == "/stalls") {
        // Headers and half of the body, then nothing until the server stops.
        HttpResponse response = HttpResponse::ok(small_body().substr(0, 100));
        // Declares 200 bytes, sends 100 and keeps the connection open, so the client waits for the
        // rest until its deadline.
        response.headers.emplace_back("Content-Length", "200");
        response.keep_open = true;
        return response;
    }
    if (path == "/cut") {
        // Ten bytes of a thousand, then the end of the stream.
        HttpResponse response = HttpResponse::ok("0123456789");
        // Declares 1000 bytes, sends 10 and closes, so the client sees the stream end early.
        response.headers.emplace_back("Content-Length", "1000");
        return response;
    }
    return HttpResponse::not_found_html();
}

// Defaults are a 16 MiB body and a 20 s time-out. The 10 is the redirect count the hop test shows:
// ten redirects are followed and an eleventh is refused.
platform::HttpGetLimits limits(std::size_t max_body = 16 << 20, std::chrono::milliseconds timeout = 20s) {
    return {kWebSchemes, 10, timeout, max_body};
}

// A short description of the result for failure messages; a failure's stage is shown as request or
// body.
std::string as_text(const platform::HttpGetResult& result) {
    if (const auto* failure = std::get_if<platform::HttpGetFailure>(&result)) {
        return std::string(failure->stage == HttpGetStage::Request ? "request" : "body") +
               " failure: " + failure->text;
    }
    const auto& body = std::get<std::vector<std::uint8_t>>(result);
    return std::to_string(body.size()) + " bytes";
}

// Compares with EXPECT_TRUE rather than EXPECT_EQ, so a mismatch prints the two sizes instead of
// megabytes of bytes.
void expect_body(const platform::HttpGetResult& result, const std::string& expected) {
    const auto* body = std::get_if<std::vector<std::uint8_t>>(&result);
    ASSERT_NE(body, nullptr) << as_text(result);
    EXPECT_TRUE(std::string(body->begin(), body->end()) == expected)
        << body->size() << " bytes, " << expected.size() << " expected";
}

// An empty prefix accepts any failure text at the given stage.
void expect_failure(const platform::HttpGetResult& result, HttpGetStage stage, const std::string& prefix) {
    const auto* failure = std::get_if<platform::HttpGetFailure>(&result);
    ASSERT_NE(failure, nullptr) << as_text(result);
    EXPECT_EQ(failure->stage, stage) << failure->text;
    EXPECT_TRUE(failure->text.starts_with(prefix)) << failure->text;
}

// A WinHTTP error's text is the system's message in the error frame, not the
// fallback for a code without one.
void expect_system_text(const platform::HttpGetResult& result, int code) {
    const auto* failure = std::get_if<platform::HttpGetFailure>(&result);
    ASSERT_NE(failure, nullptr) << as_text(result);
    EXPECT_TRUE(failure->text.ends_with(platform::system_error_text(code))) << failure->text;
    EXPECT_EQ(failure->text.find("FormatMessageW"), std::string::npos) << failure->text;
}

class HttpGetTest : public testing::Test {
protected:
    // Each test gets its own loopback server, and requests() lists what that server received.
    HttpTestServer server_{route};
};

struct Case {
    const char* name;
    const char* path;
    std::size_t max_body;
    std::optional<std::string> body;  // the body that arrives, or else:
    HttpGetStage stage;
    std::string text;  // how the failure's text begins
};

std::vector<Case> cases() {
    // 5011 bytes. For example, BodyOneByteOverTheLimit uses a limit of 5010 and expects "response
    // body longer than 5010 bytes", while a limit equal to the size still passes, so the limit is
    // inclusive.
    const std::size_t small = small_body().size();
    return {
        {"BodyAsSent", "/small", small + 1, small_body(), HttpGetStage::Request, ""},
        {"BodyOfExactlyTheLimit", "/small", small, small_body(), HttpGetStage::Request, ""},
        {"LargeBody", "/large", large_body().size(), large_body(), HttpGetStage::Request, ""},
        {"ErrorPageIsABodyLikeAnyOther", "/missing", 4096, HttpResponse::not_found_html().body,
         HttpGetStage::Request, ""},
        {"BodyOneByteOverTheLimit", "/small", small - 1, std::nullopt, HttpGetStage::Body,
         "response body longer than " + std::to_string(small - 1) + " bytes"},
        {"EndlessBodyIsCutOffAtTheLimit", "/endless", 1 << 20, std::nullopt, HttpGetStage::Body,
         "response body longer than 1048576 bytes"},
        {"RedirectToAFileIsRefused", "/to-file", small, std::nullopt, HttpGetStage::Request,
         platform::http_failure_text(HttpFailure::UnsupportedScheme)},
        {"ServerClosesMidBody", "/cut", small, std::nullopt, HttpGetStage::Body,
         platform::http_failure_text(HttpFailure::BodyCutShort)},
    };
}

class HttpGetCase : public HttpGetTest, public testing::WithParamInterface<Case> {};

TEST_P(HttpGetCase, GivesTheBodyOrFailsAtItsStage) {
    const Case& test = GetParam();
    const platform::HttpGetResult result = platform::http_get(server_.url(test.path), limits(test.max_body));
    if (test.body) {
        expect_body(result, *test.body);
    } else {
        expect_failure(result, test.stage, test.text);
    }
}

// Lets gtest print a case by its name rather than as raw bytes that would include the body.
void PrintTo(const Case& test, std::ostream* out) {
    *out << test.name;
}

// The case names use only letters, which gtest needs for test names.
std::string case_name(const testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Responses, HttpGetCase, testing::ValuesIn(cases()), case_name);

TEST_F(HttpGetTest, OnlyTheClientsOwnHeadersGoOutWithAcceptAnyType) {
    // The fragment is dropped before sending and the query is kept, as the target check below
    // shows.
    expect_body(platform::http_get(server_.url("/small?v=3&size=big#top"), limits()), small_body());
    const std::vector<HttpRequest> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/small?v=3&size=big");
    EXPECT_EQ(requests[0].header("Accept"), "*/*");
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(server_.port()));
    for (const char* absent : {"User-Agent", "Cookie", "Referer"}) {
        EXPECT_FALSE(requests[0].header(absent).has_value()) << absent;
    }
}

TEST_F(HttpGetTest, TargetGoesOutAsGivenWithoutItsFragment) {
    const std::vector<std::pair<std::string, std::string>> targets = {
        {"/logo%20name.png", "/logo%20name.png"},
        {"/a/b;c?q=%2F&r=%25#frag", "/a/b;c?q=%2F&r=%25"},
        {"/?", "/?"},
    };
    // None of these paths is routed, so each gets the 404 page. The last recorded target must
    // match the path exactly, with percent escapes neither decoded nor re-encoded.
    for (const auto& [path, sent] : targets) {
        expect_body(platform::http_get(server_.url(path), limits()), HttpResponse::not_found_html().body);
        ASSERT_FALSE(server_.requests().empty());
        EXPECT_EQ(server_.requests().back().target, sent) << path;
    }
}

TEST_F(HttpGetTest, HttpsSpeaksTlsAndAPlainServerFailsTheRequest) {
    const std::string url = "https://127.0.0.1:" + std::to_string(server_.port()) + "/small";
    // The server waits for the end of a request's head that never comes, and
    // the client for the server's greeting, until the time-out.
    const platform::HttpGetResult result = platform::http_get(url, limits(4096, 1s));
    // Any request-stage text is accepted, because only the stage is certain when the TLS handshake
    // stalls.
    expect_failure(result, HttpGetStage::Request, "");
    // The server read a TLS greeting, not a request.
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(HttpGetTest, EachRedirectIsOneRequestAndTheCountStopsAtTheLimit) {
    expect_body(platform::http_get(server_.url("/hop/10"), limits()), small_body());
    // /hop/10 takes the first request plus ten redirects, 11 in all.
    EXPECT_EQ(server_.requests().size(), 11u);
    // /hop/11 needs eleven redirects; the client makes 11 more requests and stops at the limit, so
    // the total becomes 22.
    expect_failure(platform::http_get(server_.url("/hop/11"), limits()), HttpGetStage::Request,
                   platform::http_failure_text(HttpFailure::TooManyRedirects));
    // The first request and ten redirects followed; the eleventh is not.
    EXPECT_EQ(server_.requests().size(), 22u);
}

TEST(HttpGetSchemes, RedirectToASchemeNotAllowedIsRefusedBeforeItIsFollowed) {
    // A recording listener that stands in for the TLS host; connections() shows whether the client
    // ever reached it.
    zp_test::LoopbackListener tls_side(zp_test::LoopbackListener::Mode::Record);
    const std::string https_target = "https://127.0.0.1:" + std::to_string(tls_side.port()) + "/small";
    HttpTestServer server([&](const HttpRequest&) { return HttpResponse::redirect(https_target); });
    constexpr std::array<std::string_view, 1> kPlainOnly = {"http"};
    // Allows only http, with 10 redirects, a 20 s time-out and a 4096-byte body.
    const platform::HttpGetLimits plain_only{kPlainOnly, 10, 20s, 4096};

    expect_failure(platform::http_get(server.url("/"), plain_only), HttpGetStage::Request,
                   platform::http_failure_text(HttpFailure::UnsupportedScheme));
    // Only the first request reached a server, so the redirect target's scheme was checked before
    // any connection to it.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(tls_side.connections().empty());
    // Nor is such a URL requested at all.
    expect_failure(platform::http_get(https_target, plain_only), HttpGetStage::Request,
                   platform::http_failure_text(HttpFailure::UnsupportedScheme));
    EXPECT_TRUE(tls_side.connections().empty());
}

TEST(HttpGetConnect, RefusedPortFailsTheRequestWithTheSystemText) {
    // A loopback port that nothing listens on, so the connection is refused.
    const std::string url = "http://127.0.0.1:" + std::to_string(zp_test::unused_loopback_port()) + "/small";
    const platform::HttpGetResult result = platform::http_get(url, limits());
    expect_failure(result, HttpGetStage::Request, platform::http_failure_text(HttpFailure::CouldNotConnect));
    expect_system_text(result, 12029);
}

struct Silence {
    const char* path;
    HttpGetStage stage;
    std::chrono::milliseconds timeout;
};

void PrintTo(const Silence& silence, std::ostream* out) {
    *out << silence.path;
}

class HttpGetTimeOut : public HttpGetTest, public testing::WithParamInterface<Silence> {};

TEST_P(HttpGetTimeOut, OneDeadlineBoundsTheWaitAndTheBody) {
    const auto start = Clock::now();
    const platform::HttpGetResult result =
        platform::http_get(server_.url(GetParam().path), limits(4096, GetParam().timeout));
    const auto elapsed = Clock::now() - start;
    expect_failure(result, GetParam().stage, platform::http_failure_text(HttpFailure::TimedOut));
    // Besides the failure kind, the text must end with the system message for the WinHTTP code
    // given here.
    expect_system_text(result, 12002);
    // The 10 ms slack below the time-out allows for timer granularity.
    EXPECT_GE(elapsed, GetParam().timeout - 10ms);
    EXPECT_LT(elapsed, GetParam().timeout + kCeiling);
}

// A server that never answers, and one that stops halfway through the body
// (long enough for the headers to arrive on a busy machine).
INSTANTIATE_TEST_SUITE_P(Silences, HttpGetTimeOut,
                         testing::Values(Silence{"/silent", HttpGetStage::Request, 300ms},
                                         Silence{"/stalls", HttpGetStage::Body, 2s}),
                         [](const testing::TestParamInfo<Silence>& param) {
                             // The two parameters differ in stage, so naming by stage gives unique
                             // names.
                             return std::string(param.param.stage == HttpGetStage::Request ? "NoAnswer"
                                                                                           : "BodyStalls");
                         });

// The environment's proxy takes a request away from its host unless
// no_proxy names the host; another loopback server stands in for the proxy.
class EnvironmentProxy : public HttpGetTest {
protected:
    void SetUp() override {
        // Saves both variables so TearDown can put them back. A variable that was not set is
        // restored as empty text.
        saved_ = {platform::environment_variable("http_proxy"), platform::environment_variable("no_proxy")};
    }
    void TearDown() override {
        restore("http_proxy", saved_[0]);
        restore("no_proxy", saved_[1]);
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        ASSERT_TRUE(platform::set_environment_variable(name, value.value_or("")).ok());
    }

    std::array<std::optional<std::string>, 2> saved_;
    // The proxy answers every request with a fixed text, so receiving that body means the request
    // went through the proxy.
    HttpTestServer proxy_{[](const HttpRequest&) { return HttpResponse::ok("from the proxy"); }};
};

TEST_F(EnvironmentProxy, RequestGoesThroughTheProxyUnlessItsHostIsExempt) {
    ASSERT_TRUE(platform::set_environment_variable("http_proxy", proxy_.url("")).ok());
    // An empty no_proxy exempts no host.
    ASSERT_TRUE(platform::set_environment_variable("no_proxy", "").ok());
    const std::string url = server_.url("/small");
    expect_body(platform::http_get(url, limits()), "from the proxy");
    ASSERT_EQ(proxy_.requests().size(), 1u);
    // For the origin's host; the target is absolute as the protocol asks,
    // or (wine's WinHTTP) the origin's path alone.
    EXPECT_EQ(proxy_.requests()[0].header("Host"), "127.0.0.1:" + std::to_string(server_.port()));
    EXPECT_TRUE(proxy_.requests()[0].target.ends_with("/small")) << proxy_.requests()[0].target;
    // The origin server received nothing, so the request went only to the proxy.
    EXPECT_TRUE(server_.requests().empty());

    ASSERT_TRUE(platform::set_environment_variable("no_proxy", "localhost, 127.0.0.1").ok());
    expect_body(platform::http_get(url, limits()), small_body());
    EXPECT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(proxy_.requests().size(), 1u);
}

TEST(HttpFailureText, EveryKindHasWordsOfItsOwn) {
    // The six failure kinds. Each text must differ from the fallback text and from every other
    // kind's text.
    const std::vector<HttpFailure> kinds = {HttpFailure::MalformedUrl,     HttpFailure::UnsupportedScheme,
                                            HttpFailure::TooManyRedirects, HttpFailure::CouldNotConnect,
                                            HttpFailure::TimedOut,         HttpFailure::BodyCutShort};
    std::vector<std::string> texts;
    for (const HttpFailure kind : kinds) {
        const std::string text = platform::http_failure_text(kind);
        EXPECT_NE(text, "unknown HTTP failure");
        // Each text is checked against the ones collected so far, so any repeat is reported.
        EXPECT_EQ(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
        texts.push_back(text);
    }
}

}  // namespace
