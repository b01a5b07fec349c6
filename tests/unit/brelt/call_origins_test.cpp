// What the framework knows of the page a call comes from: the document the
// main frame last committed, whose origin the application's commands serve
// besides the local pages, on both transports; and the frame of a port
// message, where its answer goes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "brelt/channel/command.h"
#include "harness.h"
#include "tests/support/page_invoke_key.h"

namespace brelt::testing {
namespace {

using nlohmann::json;

class CallOrigins : public ::testing::Test {
protected:
    void SetUp() override {
        test = start_with_windows({"main"}, [](channel::CommandCall& call) {
            if (call.cmd != "ping") return false;
            call.resolve_json("\"pong\"");
            return true;
        });
        ASSERT_TRUE(test);
        key = testing_support::invoke_key_in_scripts(test->window("main")->spec.scripts);
        ASSERT_FALSE(key.empty());
    }

    // ping over the "ipc" scheme from a document of origin: its answer body.
    std::string ping_over_scheme(const std::string& origin) {
        channel::HttpRequest request;
        request.method = "POST";
        request.uri = test->window("main")->spec.start_url.starts_with("http://")
                          ? "http://ipc.localhost/ping"
                          : "ipc://localhost/ping";
        request.headers.append("Content-Type", "application/json");
        request.headers.append("Brelt-Invoke-Key", key);
        request.headers.append("Origin", origin);
        request.headers.append("Brelt-Callback", "1");
        request.headers.append("Brelt-Error", "2");
        request.body = {'{', '}'};
        auto response = test->request("main", std::move(request));
        if (!response.ok()) return "no answer: " + response.error();
        return std::string(response->body.begin(), response->body.end());
    }

    // ping over the message port from a document of origin in frame: the
    // script evaluated in answer, and the frame it was meant for.
    std::pair<std::string, FrameRef> ping_over_port(const std::string& origin, FrameRef frame) {
        const json message{{"cmd", "ping"},
                           {"callback", 1},
                           {"error", 2},
                           {"payload", json::object()},
                           {"options", json::object()},
                           {"__BRELT_INVOKE_KEY__", key}};
        EXPECT_TRUE(test->post_message("main", origin, message.dump(), frame).ok());
        const std::optional<headless::HeadlessWindow> window = test->window("main");
        if (!window || window->evaluated_scripts.empty()) return {"no answer", {}};
        return {window->evaluated_scripts.back(), window->evaluated_frames.back()};
    }

    std::unique_ptr<headless::TestApp> test;
    std::string key;
};

const std::string kPong = "\"pong\"";
const std::string kRefused = json("Command ping not allowed by ACL").dump();

TEST_F(CallOrigins, TheMainFramesOriginIsServedOnceItsDocumentCommits) {
    const std::string development = "http://localhost:8081";
    EXPECT_EQ(ping_over_scheme(development), kRefused) << "served before any document of it";
    ASSERT_TRUE(test->commit_document("main", development + "/app/index.html?x").ok());
    EXPECT_EQ(ping_over_scheme(development), kPong);
    EXPECT_EQ(ping_over_scheme("http://localhost:8082"), kRefused);
    EXPECT_EQ(ping_over_scheme("http://127.0.0.1:8081"), kRefused);

    // The next document decides from its commit on.
    ASSERT_TRUE(test->commit_document("main", "http://localhost:8082/").ok());
    EXPECT_EQ(ping_over_scheme("http://localhost:8082"), kPong);
    EXPECT_EQ(ping_over_scheme(development), kRefused);
    // A document without an origin of its own shares none.
    ASSERT_TRUE(test->commit_document("main", "about:blank").ok());
    EXPECT_EQ(ping_over_scheme("http://localhost:8082"), kRefused);
}

TEST_F(CallOrigins, PortMessagesAreJudgedByTheirSendersOriginAndAnsweredInTheirFrame) {
    ASSERT_TRUE(test->commit_document("main", "http://localhost:8081/app").ok());
    const FrameRef frame{17, 4};
    const auto [answer, target] = ping_over_port("http://localhost:8081", frame);
    EXPECT_NE(answer.find(kPong), std::string::npos) << answer;
    EXPECT_EQ(target, frame);

    const auto [refused, refused_target] = ping_over_port("http://127.0.0.1:8081", FrameRef{18, 5});
    EXPECT_NE(refused.find(kRefused), std::string::npos) << refused;
    EXPECT_EQ(refused_target, (FrameRef{18, 5}));
    // An opaque origin is no page of the application's.
    EXPECT_NE(ping_over_port("null", frame).first.find(kRefused), std::string::npos);
    // A web view that names no sender: the key alone, answered in the main frame.
    const auto [unnamed, main_frame] = ping_over_port("", FrameRef{});
    EXPECT_NE(unnamed.find(kPong), std::string::npos) << unnamed;
    EXPECT_EQ(main_frame, FrameRef{});
}

}  // namespace
}  // namespace brelt::testing
