// Runs the generated page scripts under node with stand-ins for the web view
// (see page_scripts_harness.js): the globals and their order, invoke's queue,
// the POST transport, the fallback switch, drag regions, events and the
// evaluated reply scripts.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "brelt/channel/command.h"
#include "brelt/channel/page_scripts.h"
#include "brelt/channel/script_reply.h"
#include "channel_harness.h"
#include "tests/support/temp_dir.h"

namespace channel_test {
namespace {

using nlohmann::json;

std::optional<std::filesystem::path> find_node() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / "node";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

struct NodeRun {
    int exit_code = -1;
    std::string output;
};

NodeRun run_harness(const json& input) {
    const testing_support::TempDir folder;
    const std::filesystem::path input_file = folder.path() / "input.json";
    const std::filesystem::path output_file = folder.path() / "output.txt";
    std::ofstream(input_file) << input.dump();
    const std::string command = "'" + find_node()->string() +
                                "' '" ZP_SOURCE_DIR "/tests/unit/brelt/channel/page_scripts_harness.js' '" +
                                input_file.string() + "' > '" + output_file.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    NodeRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = testing_support::read_file(output_file);
    return run;
}

class PageScripts : public ::testing::TestWithParam<SchemeForm> {
protected:
    void SetUp() override {
        if (!find_node()) GTEST_SKIP() << "node is not installed, so the page scripts cannot be run";
    }

    json input(std::string_view scenario, json extra = json::object()) {
        extra["window"] = "main";
        extra["webview"] = "main";
        return {{"scenario", scenario},
                {"form", form_name(GetParam())},
                {"key", harness.key()},
                {"scripts", harness.channel().page_scripts({"main", "main"})},
                {"core", brelt::channel::core_members_script(GetParam())},
                {"origin", "https://pos.zelpoparvel.app"},
                {"extra", extra}};
    }

    void expect_passes(std::string_view scenario, json extra = json::object()) {
        const NodeRun run = run_harness(input(scenario, std::move(extra)));
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_NE(run.output.find("ok "), std::string::npos) << run.output;
    }

    ChannelHarness harness{GetParam()};
};

TEST_P(PageScripts, GlobalsInTheirOrder) {
    expect_passes("globals");
}

TEST_P(PageScripts, ExistingInternalsObjectIsKept) {
    expect_passes("existing_internals");
}

TEST_P(PageScripts, InvokePostsOnTheIpcScheme) {
    expect_passes("post");
}

TEST_P(PageScripts, FailedRequestSwitchesToTheMessagePortForGood) {
    expect_passes("fallback", {{"failure", "request"}});
}

TEST_P(PageScripts, UnreadableResponseBodySwitchesToo) {
    expect_passes("fallback", {{"failure", "body"}});
}

TEST_P(PageScripts, InvokeQueuesUntilTheTransportExists) {
    expect_passes("queue");
}

TEST_P(PageScripts, CallbackTable) {
    expect_passes("callbacks");
}

TEST_P(PageScripts, DragRegions) {
    expect_passes("drag");
}

TEST_P(PageScripts, EventDispatch) {
    expect_passes("events", {{"register", brelt::channel::listener_registration_script(
                                              "brelt://focus", 7, R"({"kind":"Any"})", 4000000001u)}});
}

// The harness's front end is https://pos.zelpoparvel.app; the custom schemes
// are "ipc", "brelt" and "splash".
TEST_P(PageScripts, TheMainFrameItsOriginAndTheApplicationsOwnPagesGetTheChannel) {
    struct OriginCase {
        const char* origin;
        bool native;
        bool http_host;
    };
    const OriginCase cases[] = {
        // The front end, exactly: what a kiosk page and its about:blank,
        // about:srcdoc and blob: children report.
        {"https://pos.zelpoparvel.app", true, true},
        {"https://pos.zelpoparvel.app:8443", false, false},
        {"http://pos.zelpoparvel.app", false, false},
        {"https://sub.pos.zelpoparvel.app", false, false},
        {"https://pos.zelpoparvel.app.example", false, false},
        // The custom schemes, in the web view's form.
        {"splash://index", true, false},
        {"brelt://localhost", true, false},
        {"http://splash.localhost", false, true},
        {"https://splash.localhost", false, true},
        {"http://ipc.localhost", false, true},
        {"https://brelt.localhost", false, true},
        {"other://index", false, false},
        {"http://other.localhost", false, false},
        {"http://splashy.localhost", false, false},
        {"http://localhost", false, false},
        // Hosts that merely begin with a scheme's name, other ports and
        // texts that only contain a local origin.
        {"https://brelt.evil.example", false, false},
        {"http://splash.attacker.net", false, false},
        {"https://ipc.example.org", false, false},
        {"http://splash.index", false, false},
        {"http://splash.localhost.evil.example", false, false},
        {"http://splash.localhost.", false, false},
        {"http://brelt.localhost:8080", false, false},
        {"http://splash.localhost:80", false, false},
        {"http://evil.example/http://splash.localhost", false, false},
        {" http://splash.localhost", false, false},
        {"http://splash.localhost/", false, false},
        // Frames of other origins, opaque ones (sandboxed frames, data:) and
        // a document that reports no origin.
        {"http://127.0.0.1:18765", false, false},
        {"https://ads.example", false, false},
        {"null", false, false},
        {"", false, false},
    };
    json origins = json::array();
    for (const OriginCase& c : cases) {
        origins.push_back(
            {{"origin", c.origin}, {"local", GetParam() == SchemeForm::Native ? c.native : c.http_host}});
    }
    origins.push_back({{"origin", nullptr}, {"local", false}});

    // The main frame's document, whatever its origin (the navigation hook has
    // judged it), and frames of exactly the top's origin, at any depth.
    struct FrameCase {
        const char* origin;
        bool main;
        std::vector<std::string> ancestors;  // the parent first, the top last
        bool served;
    };
    const FrameCase frames[] = {
        {"http://localhost:8081", true, {}, true},
        {"https://pos.zelpoparvel.app:8443", true, {}, true},
        {"null", true, {}, true},
        {"http://localhost:8081", false, {"http://localhost:8081"}, true},
        {"http://localhost:8081", false, {"https://ads.example", "http://localhost:8081"}, true},
        {"http://localhost:8082", false, {"http://localhost:8081"}, false},
        {"http://127.0.0.1:8081", false, {"http://localhost:8081"}, false},
        {"https://pos.zelpoparvel.app:8443", false, {"https://pos.zelpoparvel.app"}, false},
        // The parent's origin is not enough, and opaque origins never match.
        {"https://ads.example", false, {"https://ads.example", "http://localhost:8081"}, false},
        {"null", false, {"null"}, false},
    };
    for (const FrameCase& c : frames) {
        origins.push_back(
            {{"origin", c.origin}, {"local", c.served}, {"main", c.main}, {"ancestors", c.ancestors}});
    }
    expect_passes("origins", {{"origins", origins}});
}

TEST_P(PageScripts, EvaluatedRepliesReachTheirCallbacks) {
    using brelt::channel::callback_channel_script;
    using brelt::channel::InvokeResponse;
    using brelt::channel::reply_script;
    brelt::channel::ChannelDataStore store;
    json replies = json::array();
    json fetch_bodies = json::object();

    const json small = {{"a", "it's \\ \"quoted\""}};
    replies.push_back({{"name", "direct JSON"},
                       {"id", 101},
                       {"script", callback_channel_script(store, {"main", "main"}, 101, small.dump())},
                       {"expect", small}});

    // Long enough for the JSON.parse form, with every character it escapes.
    const std::string tricky =
        "{\n\"q\": \"it's \\\\ \\\"x\\\" \\u2028\",\r\n\"pad\": \"" + std::string(10300, 'p') + "\"}";
    replies.push_back({{"name", "JSON.parse form"},
                       {"id", 102},
                       {"script", reply_script(InvokeResponse::ok_json(tricky),
                                               {102, 902, true, false, {"main", "main"}}, store)},
                       {"expect", json::parse(tricky)}});

    replies.push_back({{"name", "direct bytes"},
                       {"id", 103},
                       {"script", callback_channel_script(store, {"main", "main"}, 103,
                                                          std::vector<std::uint8_t>{1, 2, 3})},
                       {"expect", {1, 2, 3}},
                       {"bytes", true}});

    json large = json::array();
    for (int i = 0; i < 2000; ++i) large.push_back(i);
    const std::string fetch_script = callback_channel_script(store, {"main", "main"}, 104, large.dump());
    ASSERT_EQ(store.size(), 1u);
    for (std::uint32_t id = 1; id < 10; ++id) {
        if (auto data = store.take(id)) fetch_bodies[std::to_string(id)] = std::get<std::string>(*data);
    }
    replies.push_back({{"name", "fetched JSON"},
                       {"id", 104},
                       {"script", fetch_script},
                       {"expect", large},
                       {"fetches", true}});

    replies.push_back({{"name", "failure"},
                       {"id", 905},
                       {"script", reply_script(InvokeResponse::error_text("boom"),
                                               {105, 905, true, false, {"main", "main"}}, store)},
                       {"expect", "boom"}});

    replies.push_back({{"name", "bytes as JSON"},
                       {"id", 106},
                       {"script", reply_script(InvokeResponse::ok_bytes({0, 1, 2}),
                                               {106, 906, true, false, {"main", "main"}}, store)},
                       {"expect", {0, 1, 2}}});

    expect_passes("replies", {{"replies", replies}, {"fetch_bodies", fetch_bodies}});
}

INSTANTIATE_TEST_SUITE_P(BothSchemeForms, PageScripts,
                         ::testing::Values(SchemeForm::Native, SchemeForm::HttpHost),
                         form_test_name<::testing::TestParamInfo<SchemeForm>>);

}  // namespace
}  // namespace channel_test
