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
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/e2e_ceiling.h"
#include "tests/support/e2e_client.h"
#include "tests/support/e2e_server.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using zp_test::E2eRequest;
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

// The page: before its first call it wraps console.warn, counts the calls
// that try the "ipc" scheme (the rest go to the message port) and collects the policy's
// violations; then it makes the calls of the table one after another,
// reporting each answer (POST /step), then what it saw (POST /summary), and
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
const report = (path, body) => fetch(path, { method: 'POST', body: JSON.stringify(body) });
(async () => {
  for (const [index, call] of calls.entries()) {
    let outcome;
    try {
      outcome = { resolved: true, answer: await window.__BRELT_INTERNALS__.invoke(call.cmd, call.payload) };
    } catch (failure) {
      outcome = { resolved: false, answer: failure };
    }
    if (outcome.answer === undefined) outcome.answer = 'undefined';
    await report('/step', { index, ...outcome });
  }
  await report('/summary', { warnings, schemeFetches, violations });
  const answer = await window.__BRELT_INTERNALS__.invoke('exit_app');
  await report('/exit-answer', { answer: answer === undefined ? 'undefined' : answer });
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

// What the page reported, with the backup file as each step's report found it.
class PageReports {
public:
    struct StepReport {
        Json report;
        std::optional<std::string> file;
    };

    // The file's folder is known only once the client is launched: the test
    // holds the reports while it launches, so none is taken without it.
    std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(mutex_); }
    void set_backup_file(std::filesystem::path path) { backup_file_ = std::move(path); }

    E2eResponse handle(const E2eRequest& request, const std::string& page,
                       const std::vector<std::pair<std::string, std::string>>& page_headers) {
        if (request.path() == "/") return E2eResponse{200, "text/html; charset=utf-8", page_headers, page};
        const std::string path = request.path();
        if (path != "/step" && path != "/summary" && path != "/exit-answer") return E2eResponse::not_found();
        Json body = Json::parse(request.body, nullptr, false);
        std::lock_guard lock(mutex_);
        if (path == "/step") steps_.push_back(StepReport{std::move(body), read_file(backup_file_)});
        return E2eResponse{200, "text/plain", {}, "noted"};
    }

    std::vector<StepReport> steps() {
        std::lock_guard lock(mutex_);
        return steps_;
    }

private:
    std::mutex mutex_;
    std::filesystem::path backup_file_;
    std::vector<StepReport> steps_;
};

std::optional<Json> body_of(const zp_test::E2eServer& server, std::string_view path) {
    for (const E2eRequest& request : server.requests()) {
        if (request.path() == path) return Json::parse(request.body, nullptr, false);
    }
    return std::nullopt;
}

Json member(const Json& object, const char* key) {
    return object.is_object() && object.contains(key) ? object.at(key) : Json();
}

std::string describe(const std::optional<std::string>& file) {
    return file ? "file holding \"" + *file + "\"" : "no file";
}

struct ChannelRun {
    std::vector<PageReports::StepReport> steps;
    Json summary;
    std::optional<Json> exit_answer;  // when it reached the page before the process ended
    std::optional<zp_test::ExitStatus> exit;
};

// Serves the kiosk page with page_headers, runs the client until the page's
// exit_app has ended it, and collects the reports.
ChannelRun run_client(const std::vector<std::pair<std::string, std::string>>& page_headers) {
    ChannelRun run;
    PageReports reports;
    const std::string page = kiosk_page();
    auto server = zp_test::E2eServer::start(ZP_E2E_KIOSK_PORT, [&](const E2eRequest& request) {
        return reports.handle(request, page, page_headers);
    });
    if (!server.ok()) {
        ADD_FAILURE() << server.error();
        return run;
    }
    std::unique_ptr<zp_test::E2eClient> app;
    {
        auto held = reports.hold();
        auto client = zp_test::E2eClient::launch({ZP_E2E_CLIENT, {}, {}, {}});
        if (!client.ok()) {
            ADD_FAILURE() << client.error();
            return run;
        }
        app = std::move(*client);
        reports.set_backup_file(app->data_home() / "com.zelpo.parvel.app" / "webview_storage_backup.json");
    }
    const bool summarised = server.value()->wait_for_request(
        [](const E2eRequest& request) { return request.path() == "/summary"; }, zp_test::kE2eCeiling);
    EXPECT_TRUE(summarised) << "the page did not finish its calls\n" << app->output();
    if (summarised) run.exit = app->wait_for_exit(zp_test::kE2eCeiling);
    EXPECT_TRUE(run.exit) << "the client did not exit after exit_app\n" << app->output();
    run.steps = reports.steps();
    run.summary = body_of(**server, "/summary").value_or(Json());
    run.exit_answer = body_of(**server, "/exit-answer");
    return run;
}

void expect_steps(const ChannelRun& run) {
    ASSERT_EQ(run.steps.size(), steps().size());
    for (std::size_t index = 0; index < steps().size(); ++index) {
        const Step& step = steps()[index];
        const PageReports::StepReport& seen = run.steps[index];
        SCOPED_TRACE("call " + std::to_string(index) + ": " + step.cmd + " " + step.payload.dump());
        ASSERT_TRUE(seen.report.is_object()) << seen.report;
        EXPECT_EQ(seen.report.value("index", -1), static_cast<int>(index));
        EXPECT_EQ(seen.report.value("resolved", !step.resolves), step.resolves) << seen.report;
        EXPECT_EQ(seen.report.value("answer", Json("missing")), step.answer);
        EXPECT_EQ(seen.file, step.file)
            << "found " << describe(seen.file) << ", expected " << describe(step.file);
    }
}

// exit_app posts the exit request before it answers, and nothing waits for the
// answer to reach the page: over the message port it normally does, over the
// scheme the loop usually ends before WebKit has read the response.
void expect_clean_exit(const ChannelRun& run) {
    if (run.exit_answer) {
        EXPECT_EQ(*run.exit_answer, Json({{"answer", nullptr}}));
    }
    ASSERT_TRUE(run.exit);
    EXPECT_TRUE(run.exit->exited) << "ended by signal " << run.exit->code;
    EXPECT_EQ(run.exit->code, 0);
}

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

}  // namespace
