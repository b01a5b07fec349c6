// The command channel end to end in the real client's main window: a kiosk
// page calls the application's commands through the page-side invoke over the
// "ipc" scheme; a page whose content-security policy blocks that scheme makes
// the same calls, carried entirely by the message port after one warning.
// Each call's answer is reported to the test server, which records the state
// of the storage-backup file at that moment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/e2e_ceiling.h"
#include "tests/support/e2e_client.h"
#include "tests/support/e2e_site.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using zp_test::E2eResponse;

// "ñandú €", written as bytes so that the test does not depend on the
// source's encoding.
const std::string kNonAscii =
    "\xc3\xb1"
    "and\xc3\xba \xe2\x82\xac";
constexpr std::string_view kFallbackWarning =
    "IPC custom protocol failed, Brelt will now use the postMessage interface instead";
constexpr std::string_view kBlockingPolicy = "default-src 'self' 'unsafe-inline'; connect-src 'self'";

// One call of the page and what must come of it. file is the content of the
// backup file right after the answer; nullopt: there is no file.
struct Step {
    std::string cmd;
    Json payload;
    bool resolves;
    Json answer;
    std::optional<std::string> file;
};

const std::vector<Step>& steps() {
    static const std::vector<Step> table{
        {"ping", Json::object(), true, "pong", std::nullopt},
        {"get_webview_storage_backup", Json::object(), true, nullptr, std::nullopt},
        {"backup_webview_storage", {{"data", ""}}, true, nullptr, ""},
        {"get_webview_storage_backup", Json::object(), true, "", ""},
        {"backup_webview_storage", {{"data", kNonAscii}}, true, nullptr, kNonAscii},
        {"get_webview_storage_backup", Json::object(), true, kNonAscii, kNonAscii},
        {"clear_webview_storage_backup", Json::object(), true, nullptr, std::nullopt},
        {"get_webview_storage_backup", Json::object(), true, nullptr, std::nullopt},
        {"clear_webview_storage_backup", Json::object(), true, nullptr, std::nullopt},
        {"Ping", Json::object(), false, "Command Ping not found", std::nullopt},
        {"no_such_command", Json::object(), false, "Command no_such_command not found", std::nullopt},
        {"plugin:window|set_title",
         {{"value", "x"}},
         false,
         "Command plugin:window|set_title not allowed by ACL",
         std::nullopt},
    };
    return table;
}

struct ChannelRun {
    std::vector<Json> steps;  // each with "file", the backup file as the report found it
    Json summary;
    std::optional<Json> exit_answer;  // when it reached the page before the process ended
    std::optional<zp_test::ExitStatus> exit;
};

// The runs of the client and what must come of them; they, the kiosk page
// and their helpers are at the end of the file.
ChannelRun run_client(const std::vector<std::pair<std::string, std::string>>& page_headers);
void expect_steps(const ChannelRun& run);
void expect_clean_exit(const ChannelRun& run);
Json member(const Json& object, const char* key);

TEST(CommandChannel, KioskPageCallsTheCommandsOverTheIpcScheme) {
    const ChannelRun run = run_client({});
    expect_steps(run);
    // Nothing failed over, so every call went over the scheme.
    EXPECT_EQ(member(run.summary, "warnings"), Json::array()) << run.summary;
    EXPECT_EQ(member(run.summary, "schemeFetches"), steps().size()) << run.summary;
    EXPECT_EQ(member(run.summary, "violations"), Json::array()) << run.summary;
    expect_clean_exit(run);
}

TEST(CommandChannel, APolicyThatBlocksTheIpcSchemeLeavesEveryCallToTheMessagePort) {
    const ChannelRun run = run_client({{"Content-Security-Policy", std::string(kBlockingPolicy)}});
    expect_steps(run);
    // Only the first call tried the scheme; it was resent, and every later
    // call went straight to the port.
    const Json warnings = member(run.summary, "warnings");
    ASSERT_TRUE(warnings.is_array()) << run.summary;
    ASSERT_EQ(warnings.size(), 1U) << warnings;
    EXPECT_EQ(warnings[0][0], kFallbackWarning);
    EXPECT_EQ(member(run.summary, "schemeFetches"), 1) << run.summary;
    const Json violations = member(run.summary, "violations");
    ASSERT_TRUE(violations.is_array()) << run.summary;
    ASSERT_EQ(violations.size(), 1U) << violations;
    EXPECT_TRUE(violations[0].get<std::string>().starts_with("connect-src")) << violations;
    expect_clean_exit(run);
}

// The page: before its first call it wraps console.warn, counts the calls
// that try the "ipc" scheme (the rest go to the message port) and collects the policy's
// violations; then it makes the calls of the table one after another,
// reporting each answer (kind "step"), then what it saw ("summary"), and
// last asks the client to exit.
std::string kiosk_page() {
    Json calls = Json::array();
    for (const Step& step : steps()) calls.push_back({{"cmd", step.cmd}, {"payload", step.payload}});
    return R"(<!doctype html>
<meta charset="utf-8">
<body>
<script>
const calls = )" +
           calls.dump(-1, ' ', true) +
           R"(;
const warnings = [];
const realWarn = console.warn;
console.warn = (...args) => { warnings.push(args.map(String)); realWarn.apply(console, args); };
let schemeFetches = 0;
const realFetch = window.fetch;
window.fetch = (url, init) => {
  if (String(url).startsWith('ipc:')) schemeFetches += 1;
  return realFetch(url, init);
};
const violations = [];
document.addEventListener('securitypolicyviolation',
                          (event) => violations.push(event.violatedDirective + ' ' + event.blockedURI));
const report = (kind, body) => fetch('/report', { method: 'POST', body: JSON.stringify({ kind, ...body }) });
(async () => {
  for (const [index, call] of calls.entries()) {
    let outcome;
    try {
      outcome = { resolved: true, answer: await window.__BRELT_INTERNALS__.invoke(call.cmd, call.payload) };
    } catch (failure) {
      outcome = { resolved: false, answer: failure };
    }
    if (outcome.answer === undefined) outcome.answer = 'undefined';
    await report('step', { index, ...outcome });
  }
  await report('summary', { warnings, schemeFetches, violations });
  const answer = await window.__BRELT_INTERNALS__.invoke('exit_app');
  await report('exit-answer', { answer: answer === undefined ? 'undefined' : answer });
})();
</script>)";
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Json member(const Json& object, const char* key) {
    return object.is_object() && object.contains(key) ? object.at(key) : Json();
}

std::string describe(const Json& file) {
    return file.is_string() ? "file holding " + file.dump() : "no file";
}

// Serves the kiosk page with page_headers, runs the client until the page's
// exit_app has ended it, and collects the reports.
ChannelRun run_client(const std::vector<std::pair<std::string, std::string>>& page_headers) {
    ChannelRun run;
    std::filesystem::path backup_file;  // outlives the site, whose reports read it
    auto started = zp_test::E2eSite::start(
        ZP_E2E_KIOSK_PORT, {{"/", E2eResponse{200, "text/html; charset=utf-8", page_headers, kiosk_page()}}});
    if (!started.ok()) {
        ADD_FAILURE() << started.error();
        return run;
    }
    zp_test::E2eReports& reports = (*started)->reports();
    reports.stamp_with([&](Json& report) {
        if (report.value("kind", "") != "step") return;
        const auto file = read_file(backup_file);
        report["file"] = file ? Json(*file) : Json();
    });
    std::unique_ptr<zp_test::E2eClient> app;
    {
        // The file's folder is known only once the client is launched: no
        // report is taken until then.
        auto held = reports.hold();
        auto client = zp_test::E2eClient::launch({ZP_E2E_CLIENT, {}, {}, {}});
        if (!client.ok()) {
            ADD_FAILURE() << client.error();
            return run;
        }
        app = std::move(*client);
        backup_file = app->data_home() / "com.zelpo.parvel.app" / "webview_storage_backup.json";
    }
    const auto summary = reports.wait_for({{"kind", "summary"}});
    EXPECT_TRUE(summary) << "the page did not finish its calls\n" << app->output();
    if (summary) run.exit = app->wait_for_exit(zp_test::kE2eCeiling);
    EXPECT_TRUE(run.exit) << "the client did not exit after exit_app\n" << app->output();
    run.steps = reports.matching({{"kind", "step"}});
    run.summary = summary.value_or(Json());
    const auto exit_answers = reports.matching({{"kind", "exit-answer"}});
    if (!exit_answers.empty()) run.exit_answer = exit_answers.front();
    return run;
}

void expect_steps(const ChannelRun& run) {
    ASSERT_EQ(run.steps.size(), steps().size());
    for (std::size_t index = 0; index < steps().size(); ++index) {
        const Step& step = steps()[index];
        const Json& seen = run.steps[index];
        SCOPED_TRACE("call " + std::to_string(index) + ": " + step.cmd + " " + step.payload.dump());
        EXPECT_EQ(seen.value("index", -1), static_cast<int>(index));
        EXPECT_EQ(seen.value("resolved", !step.resolves), step.resolves) << seen;
        EXPECT_EQ(seen.value("answer", Json("missing")), step.answer);
        const Json file = step.file ? Json(*step.file) : Json();
        EXPECT_EQ(seen.value("file", Json("missing")), file)
            << "found " << describe(seen.value("file", Json())) << ", expected " << describe(file);
    }
}

// exit_app posts the exit request before it answers, and nothing waits for the
// answer to reach the page: over the message port it normally does, over the
// scheme the loop usually ends before WebKit has read the response.
void expect_clean_exit(const ChannelRun& run) {
    if (run.exit_answer) {
        EXPECT_EQ(run.exit_answer->value("answer", Json("missing")), nullptr) << *run.exit_answer;
    }
    ASSERT_TRUE(run.exit);
    EXPECT_TRUE(run.exit->exited) << "ended by signal " << run.exit->code;
    EXPECT_EQ(run.exit->code, 0);
}

}  // namespace
