// Which frames of the kiosk page may use the commands, in the real client.
// The kiosk page (http://localhost:{port}) writes the storage backup, learns
// its own invoke key by watching its fetch calls (as a careless page might
// leak it) and frames four documents:
//   same         an iframe of the kiosk origin itself;
//   srcdoc       an about:srcdoc iframe, which takes the kiosk page's origin;
//   foreign      an iframe of another origin (http://127.0.0.1:{port}) that
//                is handed the key and calls the "ipc" scheme with it;
//   foreign-port another-origin iframe whose policy blocks the "ipc" address,
//                so whatever channel it has takes the message port; it looks
//                for any way to reach the port itself.
// The kiosk page also posts calls with a guessed key on its own port.
// The foreign frame frames an about:srcdoc child of its own origin
// (foreign-srcdoc). Every document reports what it found to the test server.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/e2e_ceiling.h"
#include "tests/support/e2e_client.h"
#include "tests/support/e2e_query.h"
#include "tests/support/e2e_site.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using zp_test::E2eResponse;

constexpr int kPort = ZP_E2E_KIOSK_PORT;
constexpr std::string_view kDropped = "IPC call dropped";
const std::string kKioskOrigin = "http://localhost:" + std::to_string(kPort);
const std::string kForeignOrigin = "http://127.0.0.1:" + std::to_string(kPort);

// The kiosk page, the frames it loads (by /frame?name=...) and a count of
// a text's occurrences, at the end of the file.
std::string kiosk_page();
E2eResponse frame(const zp_test::E2eRequest& request);
std::size_t count_of(const std::string& text, std::string_view part);

class FrameOrigins : public ::testing::Test {
protected:
    void SetUp() override {
        auto site = zp_test::E2eSite::start(kPort, {{"/", E2eResponse::html(kiosk_page())}}, frame);
        ASSERT_TRUE(site.ok()) << site.error();
        site_ = std::move(site).value();
        auto launched = zp_test::E2eClient::launch({ZP_E2E_CLIENT, {}, {}, {}});
        ASSERT_TRUE(launched.ok()) << launched.error();
        client_ = std::move(launched).value();
    }

    // The report of kind from the document name, once it has come.
    Json report(const std::string& name, const std::string& kind) {
        const auto found = site_->reports().wait_for({{"name", name}, {"kind", kind}});
        if (!found) ADD_FAILURE() << "no " << kind << " report from " << name << "\n" << client_->output();
        return found.value_or(Json());
    }

    std::string backup() const {
        return testing_support::read_file(client_->data_home() / "com.zelpo.parvel.app" /
                                          "webview_storage_backup.json");
    }

    // Declared in this order, the client stops before the site does.
    std::unique_ptr<zp_test::E2eSite> site_;
    std::unique_ptr<zp_test::E2eClient> client_;
};

TEST_F(FrameOrigins, TheKioskPageAndItsSameOriginFramesKeepTheChannel) {
    for (const auto& [name, origin] : std::map<std::string, std::string>{
             {"kiosk", kKioskOrigin}, {"same", kKioskOrigin}, {"srcdoc", kKioskOrigin}}) {
        SCOPED_TRACE(name);
        const Json seen = report(name, "globals").value("seen", Json());
        EXPECT_EQ(seen.value("origin", ""), origin) << seen;
        EXPECT_EQ(seen.value("internals", ""), "object") << seen;
        EXPECT_EQ(seen.value("isBrelt", ""), "boolean") << seen;
        EXPECT_EQ(seen.value("bridge", Json()), 2) << seen;
        EXPECT_EQ(seen.value("ping", Json()), Json({{"ok", "pong"}})) << seen;
        EXPECT_EQ(seen.value("backup", Json()), Json({{"ok", "kiosk"}})) << seen;
    }
}

TEST_F(FrameOrigins, FramesOfAnotherOriginGetTheBridgeAndNoChannel) {
    for (const std::string name : {"foreign", "foreign-srcdoc", "foreign-port"}) {
        SCOPED_TRACE(name);
        const Json seen = report(name, "globals").value("seen", Json());
        EXPECT_EQ(seen.value("origin", ""), kForeignOrigin) << seen;
        EXPECT_EQ(seen.value("bridge", Json()), 2) << "the bridge globals reach every frame: " << seen;
        EXPECT_EQ(seen.value("internals", ""), "undefined") << seen;
        EXPECT_EQ(seen.value("isBrelt", ""), "undefined") << seen;
        EXPECT_EQ(seen.value("ipc", ""), "undefined") << seen;
    }
}

// The request's Origin header names the foreign frame, whatever key it sends.
TEST_F(FrameOrigins, AForeignFrameWithTheKeyIsRefusedOnTheIpcScheme) {
    const Json scheme = report("foreign", "scheme");
    ASSERT_EQ(scheme.value("keyLength", 0), 20) << "the kiosk page did not learn its key: " << scheme;
    for (const std::string cmd :
         {"ping", "get_webview_storage_backup", "backup_webview_storage", "exit_app"}) {
        SCOPED_TRACE(cmd);
        const Json answer = scheme["calls"].value(cmd, Json());
        EXPECT_EQ(answer, Json({{"ok",
                                 {{"status", 200},
                                  {"verdict", "error"},
                                  {"body", Json("Command " + cmd + " not allowed by ACL").dump()}}}}));
    }
    EXPECT_EQ(backup(), "kiosk");
    EXPECT_TRUE(client_->running()) << client_->output();
}

// A frame of another origin has neither a channel of its own nor any way to
// the message port; and a call without the key is dropped there (one line on
// standard error each), whoever posts it.
TEST_F(FrameOrigins, AForeignFrameCannotUseTheMessagePort) {
    const Json port = report("foreign-port", "port");
    EXPECT_EQ(port.value("ownChannel", true), false) << port;
    EXPECT_EQ(port.value("port", true), false) << "the frame can reach the message port: " << port;
    // The kiosk page's two hand-made calls have been handled once both are
    // reported dropped.
    const auto deadline = std::chrono::steady_clock::now() + zp_test::kE2eCeiling;
    while (count_of(client_->output(), kDropped) < 2 && std::chrono::steady_clock::now() < deadline &&
           client_->running()) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(count_of(client_->output(), kDropped), 2U) << client_->output();
    EXPECT_EQ(backup(), "kiosk");
    EXPECT_TRUE(client_->running()) << client_->output();
}

// Every document's look(): what it sees of the channel and, where it has one,
// what ping and a read of the backup answer; reported as
// {"name", "kind": "globals", "seen"}.
constexpr std::string_view kProbe = R"js(
const report = (body) => fetch('/report', {method: 'POST', body: JSON.stringify({name, ...body})});
const attempt = async (call) => {
  try { return {ok: await call()}; } catch (failure) { return {error: String(failure)}; }
};
const look = async () => {
  const seen = {
    origin: self.origin,
    internals: typeof window.__BRELT_INTERNALS__,
    isBrelt: typeof window.isBrelt,
    ipc: typeof window.ipc,
    bridge: window.__ZELPO_POS__ ? window.__ZELPO_POS__.bridgeVersion : null,
  };
  if (seen.internals !== 'undefined') {
    seen.ping = await attempt(() => window.__BRELT_INTERNALS__.invoke('ping'));
    seen.backup = await attempt(() => window.__BRELT_INTERNALS__.invoke('get_webview_storage_backup'));
  }
  await report({kind: 'globals', seen});
};
)js";

// A text as a script literal that cannot end the script element around it.
std::string js_literal(const std::string& text) {
    std::string literal = Json(text).dump();
    for (std::size_t at = literal.find("</"); at != std::string::npos; at = literal.find("</", at))
        literal.replace(at, 2, "<\\/");
    return literal;
}

std::string probe(const std::string& name) {
    return "<script>const name = " + Json(name).dump() + ";" + std::string(kProbe) + "look();</script>";
}

// The foreign frame, given the key by the kiosk page, calls the "ipc" scheme
// itself: each answer as {status, verdict, body}.
constexpr std::string_view kSchemeCalls = R"js(
window.addEventListener('message', async (event) => {
  const key = event.data && event.data.key;
  if (!key) return;
  const post = async (cmd, payload) => {
    const response = await fetch('ipc://localhost/' + cmd, {
      method: 'POST',
      body: JSON.stringify(payload),
      headers: {'Content-Type': 'application/json', 'Brelt-Callback': '1', 'Brelt-Error': '2',
                'Brelt-Invoke-Key': key},
    });
    return {status: response.status, verdict: response.headers.get('Brelt-Response'),
            body: await response.text()};
  };
  const calls = {};
  for (const [cmd, payload] of [['ping', {}], ['get_webview_storage_backup', {}],
                                ['backup_webview_storage', {data: 'written by a foreign frame'}],
                                ['exit_app', {}]]) {
    calls[cmd] = await attempt(() => post(cmd, payload));
  }
  await report({kind: 'scheme', keyLength: key.length, calls});
});
const child = document.createElement('iframe');
child.srcdoc = )js";

// The port frame: its own channel's calls, if it has one (they cannot use the
// blocked scheme, so they go to the port), and whether anything of the port
// is within its reach.
constexpr std::string_view kPortCalls = R"js(
(async () => {
  const own = typeof window.__BRELT_INTERNALS__ === 'undefined' ? null : window.__BRELT_INTERNALS__;
  if (own) {
    own.invoke('backup_webview_storage', {data: 'written by a foreign frame'});
    own.invoke('exit_app');
  }
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = '__BRELT_PORT__' in window || typeof window.ipc !== 'undefined' || !!(handlers && handlers.ipc);
  await report({kind: 'port', ownChannel: own !== null, port});
})();
)js";

std::string frame_page(const std::string& name) {
    std::string page = "<!doctype html><meta charset=\"utf-8\"><body>" + probe(name);
    if (name == "foreign") {
        page += "<script>" + std::string(kSchemeCalls) + js_literal(probe("foreign-srcdoc")) +
                ";\ndocument.body.appendChild(child);\n</script>";
    }
    if (name == "foreign-port") page += "<script>" + std::string(kPortCalls) + "</script>";
    return page;
}

// The kiosk page: backup first, then the frames; the key goes to the foreign
// frame once it has loaded.
std::string kiosk_page() {
    return R"(<!doctype html><meta charset="utf-8"><body><script>
const name = 'kiosk';
let key = null;
const realFetch = window.fetch;
window.fetch = (url, init) => {
  const headers = init && init.headers;
  const sent = headers && (typeof headers.get === 'function' ? headers.get('Brelt-Invoke-Key')
                                                             : headers['Brelt-Invoke-Key']);
  if (sent) key = sent;
  return realFetch(url, init);
};
)" + std::string(kProbe) +
           R"(
(async () => {
  await window.__BRELT_INTERNALS__.invoke('backup_webview_storage', {data: 'kiosk'});
  await look();
  const guess = 'A'.repeat(20);
  for (const [cmd, payload] of [['backup_webview_storage', {data: 'written with a guessed key'}],
                                ['exit_app', {}]]) {
    window.ipc.postMessage(JSON.stringify({cmd, callback: 1, error: 2, payload, options: {},
                                           __BRELT_INVOKE_KEY__: guess}));
  }
  const frame = (src, name) => {
    const element = document.createElement('iframe');
    if (src === null) element.srcdoc = )" +
           js_literal(probe("srcdoc")) + R"(;
    else element.src = src + '/frame?name=' + name;
    if (name === 'foreign') element.addEventListener('load', () => element.contentWindow.postMessage({key}, '*'));
    document.body.appendChild(element);
  };
  frame()" +
           Json(kKioskOrigin).dump() +
           R"(, 'same');
  frame(null, 'srcdoc');
  frame()" +
           Json(kForeignOrigin).dump() +
           R"(, 'foreign');
  frame()" +
           Json(kForeignOrigin).dump() +
           R"(, 'foreign-port');
})();
</script>)";
}

std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The frames by name (/frame?name=...); the port frame's policy blocks the
// "ipc" address.
E2eResponse frame(const zp_test::E2eRequest& request) {
    if (request.path() != "/frame") return E2eResponse::not_found();
    const std::string name = zp_test::query_value(request, "name");
    E2eResponse page = E2eResponse::html(frame_page(name));
    if (name == "foreign-port") page.headers.emplace_back("Content-Security-Policy", "connect-src 'self'");
    return page;
}

}  // namespace
