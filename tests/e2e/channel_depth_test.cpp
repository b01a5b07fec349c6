// The bound on nesting in the real client: a kiosk page sends an event
// payload nested a million levels deep over both transports. The client
// refuses it with the reader's text (status 500 on the "ipc" scheme, the
// page's console on the message port) and goes on serving: texts at the bound
// are still read (an event payload reaches its listener), ping still answers,
// exit_app ends it cleanly.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "brelt/channel/json_text.h"
#include "tests/support/e2e_ceiling.h"
#include "tests/support/e2e_client.h"
#include "tests/support/e2e_site.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using zp_test::E2eResponse;

constexpr std::size_t kBound = brelt::channel::kMaxPayloadDepth;
constexpr std::size_t kMillion = 1'000'000;

// How each deep text begins; the page and the test both build on these.
const std::string kIpcPrefix = R"({"event":"deep","payload":)";
const std::string kPortPrefix =
    R"({"cmd":"plugin:event|emit","callback":1,"error":2,"payload":{"event":"deep","payload":)";

// The kiosk page, at the end of the file.
std::string kiosk_page();

std::string too_deep(std::size_t column, std::size_t limit) {
    return "parse error at line 1, column " + std::to_string(column) +
           ": arrays and objects nested more than " + std::to_string(limit) + " deep";
}

TEST(ChannelDepth, AMillionLevelsAreRefusedOverBothTransportsAndTheClientGoesOn) {
    auto site = zp_test::E2eSite::start(ZP_E2E_KIOSK_PORT, {{"/", E2eResponse::html(kiosk_page())}});
    ASSERT_TRUE(site.ok()) << site.error();
    auto client = zp_test::E2eClient::launch({ZP_E2E_CLIENT, {}, {}, {}});
    ASSERT_TRUE(client.ok()) << client.error();
    zp_test::E2eClient& app = **client;

    const auto reported = (*site)->reports().wait_for({{"kind", "result"}});
    ASSERT_TRUE(reported) << "the page did not report\n" << app.output();
    Json result = *reported;
    ASSERT_TRUE(result.is_object()) << result;
    ASSERT_FALSE(result.contains("failure")) << result;

    // The body's own object is one level, so its payload's brackets start at 2.
    const std::string ipc_refusal = too_deep(kIpcPrefix.size() + kBound, kBound);
    EXPECT_EQ(result["ipcMillion"], Json({{"status", 500}, {"text", ipc_refusal}}));
    EXPECT_EQ(result["ipcPastBound"], Json({{"status", 500}, {"text", ipc_refusal}}));
    EXPECT_EQ(result["ipcAtBound"], Json({{"status", 200}, {"text", "null"}}));
    // The message adds its envelope: the payload's brackets start at 3.
    const std::string port_refusal = too_deep(kPortPrefix.size() + kBound, kBound + 1);
    EXPECT_EQ(result["portMillion"], port_refusal);
    EXPECT_EQ(result["portPastBound"], port_refusal);
    // The payload at the bound reached the listener whole; the port's was read.
    EXPECT_EQ(result["heard"], Json::array({kBound - 1}));
    EXPECT_EQ(result["portAtBound"], Json::array({"ok pong"}));
    EXPECT_EQ(result["firstPing"], "pong");
    EXPECT_EQ(result["lastPing"], "pong");

    const auto exit = app.wait_for_exit(zp_test::kE2eCeiling);
    ASSERT_TRUE(exit) << "the client did not exit after exit_app\n" << app.output();
    EXPECT_TRUE(exit->exited) << "ended by signal " << exit->code;
    EXPECT_EQ(exit->code, 0);
}

// The page learns the invoke key from its first call (it wraps fetch), then
// posts hand-written texts to both transports, with their answers and console
// errors reported in one report. Every wait is for a state, bounded.
std::string kiosk_page() {
    return R"(<!doctype html>
<meta charset="utf-8">
<script>
const bound = )" +
           std::to_string(kBound) + R"(;
const ipcPrefix = )" +
           Json(kIpcPrefix).dump() + R"(;
const portPrefix = )" +
           Json(kPortPrefix).dump() + R"(;
const internals = window.__BRELT_INTERNALS__;
const consoleErrors = [];
const realError = console.error;
console.error = (...args) => { consoleErrors.push(args.map(String).join(' ')); realError.apply(console, args); };
let key = null;
const realFetch = window.fetch;
window.fetch = (input, init) => {
  const headers = init && init.headers;
  if (headers && !(headers instanceof Headers) && headers['Brelt-Invoke-Key']) key = headers['Brelt-Invoke-Key'];
  return realFetch(input, init);
};
const until = async (test, ms = 20000) => {
  const end = Date.now() + ms;
  while (!test() && Date.now() < end) await new Promise((done) => setTimeout(done, 20));
  return test();
};
const nested = (depth) => '['.repeat(depth) + ']'.repeat(depth);
const depthOf = (value) => {
  let depth = 0;
  while (Array.isArray(value)) { depth += 1; value = value[0]; }
  return depth;
};
const heard = [];
const postIpc = async (body) => {
  const response = await realFetch(internals.convertFileSrc('plugin:event|emit', 'ipc'), {
    method: 'POST', body,
    headers: {'Content-Type': 'application/json', 'Brelt-Callback': '1', 'Brelt-Error': '2', 'Brelt-Invoke-Key': key},
  });
  return {status: response.status, text: await response.text()};
};
const postPort = async (payloadText) => {
  const before = consoleErrors.length;
  window.ipc.postMessage(portPrefix + payloadText + '},"options":{"customProtocolIpcBlocked":true},' +
                        '"__BRELT_INVOKE_KEY__":' + JSON.stringify(key) + '}');
  return (await until(() => consoleErrors.length > before)) ? consoleErrors[before] : 'no console error';
};
(async () => {
  const result = {};
  try {
    result.firstPing = await internals.invoke('ping');
    const handler = internals.transformCallback((event) => heard.push(depthOf(event.payload)));
    await internals.invoke('plugin:event|listen', {event: 'deep', handler});

    result.ipcMillion = await postIpc(ipcPrefix + nested()" +
           std::to_string(kMillion) + R"() + '}');
    result.ipcPastBound = await postIpc(ipcPrefix + nested(bound) + '}');
    result.ipcAtBound = await postIpc(ipcPrefix + nested(bound - 1) + '}');
    await until(() => heard.length >= 1);

    result.portMillion = await postPort(nested()" +
           std::to_string(kMillion) + R"());
    result.portPastBound = await postPort(nested(bound));
    // No framework command is admitted over the port (it carries no page
    // address), so the call at the bound is one of the client's own, with
    // callbacks of the page's table: its answer shows the text was read.
    const answers = [];
    const ok = internals.transformCallback((value) => answers.push('ok ' + value), true);
    const failed = internals.transformCallback((value) => answers.push('error ' + value), true);
    window.ipc.postMessage('{"cmd":"ping","callback":' + ok + ',"error":' + failed +
                           ',"payload":{"deep":' + nested(bound - 1) + '},"__BRELT_INVOKE_KEY__":' +
                           JSON.stringify(key) + '}');
    await until(() => answers.length >= 1);
    result.portAtBound = answers;

    result.heard = heard;
    result.lastPing = await internals.invoke('ping');
  } catch (failure) {
    result.failure = String(failure);
  }
  await realFetch('/report', {method: 'POST', body: JSON.stringify({kind: 'result', ...result})});
  await internals.invoke('exit_app');
})();
</script>)";
}

}  // namespace
