// What the framework holds for a page lives as long as the page's document:
// the callback channel's values that the page never fetched and the event
// listeners it registered go when the main frame commits a new document or
// the window closes, and only those of that web view.
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "brelt/channel/command.h"
#include "harness.h"
#include "tests/support/page_invoke_key.h"

namespace brelt::testing {
namespace {

using nlohmann::json;

// An answer too large for the page's direct callback: parked for a fetch.
const std::string kLargeAnswer = json(std::vector<int>(5000, 7)).dump();

std::uint32_t data_id_in(const std::string& script) {
    static const std::regex kId("'Brelt-Channel-Id': '([0-9]+)'");
    std::smatch match;
    return std::regex_search(script, match, kId) ? static_cast<std::uint32_t>(std::stoul(match[1])) : 0;
}

class DocumentLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        test = start_with_windows({"main", "other"}, [](channel::CommandCall& call) {
            if (call.cmd != "large") return false;
            call.resolve_json(kLargeAnswer);
            return true;
        });
        ASSERT_TRUE(test);
        key = testing_support::invoke_key_in_scripts(test->window("main")->spec.scripts);
        ASSERT_FALSE(key.empty());
    }

    // A call of "large" over the window's message port that leaves its answer
    // for the page to fetch; the data id.
    std::uint32_t park_answer(const std::string& label) {
        const json message{{"cmd", "large"},
                           {"callback", 1},
                           {"error", 2},
                           {"payload", json::object()},
                           {"options", {{"customProtocolIpcBlocked", false}}},
                           {"__BRELT_INVOKE_KEY__", key}};
        EXPECT_TRUE(test->post_message(label, "", message.dump()).ok());
        const std::vector<std::string> evaluated = test->window(label)->evaluated_scripts;
        EXPECT_FALSE(evaluated.empty());
        if (evaluated.empty()) return 0;
        const std::uint32_t id = data_id_in(evaluated.back());
        EXPECT_NE(id, 0U) << evaluated.back().substr(0, 200);
        return id;
    }

    // The page's fetch of a parked answer: "parked answer", or the rejection text.
    std::string fetch(const std::string& label, std::uint32_t data_id) {
        channel::HttpRequest request;
        request.method = "POST";
        request.uri = "ipc://localhost/plugin%3A__BRELT_CHANNEL__%7Cfetch";
        request.headers.append("Content-Type", "application/json");
        request.headers.append("Brelt-Invoke-Key", key);
        request.headers.append("Origin", "brelt://localhost");
        request.headers.append("Brelt-Callback", "1");
        request.headers.append("Brelt-Error", "2");
        request.headers.append("Brelt-Channel-Id", std::to_string(data_id));
        request.body = {'n', 'u', 'l', 'l'};
        auto response = test->request(label, std::move(request));
        if (!response.ok()) return "no answer: " + response.error();
        std::string body(response->body.begin(), response->body.end());
        return body == kLargeAnswer ? "parked answer" : body;
    }

    std::size_t listeners_of(const std::string& label) {
        for (const EventDelivery& delivery : test->event_listeners().deliveries("cart", EventTarget::any())) {
            if (delivery.webview.window_label == label) return delivery.event_ids.size();
        }
        return 0;
    }

    void listen(const std::string& label) {
        test->event_listeners().add({label, label}, "cart", EventTarget::any());
    }

    std::unique_ptr<headless::TestApp> test;
    std::string key;
};

std::string gone(std::uint32_t data_id) {
    return json("no channel data with id " + std::to_string(data_id)).dump();
}

TEST_F(DocumentLifetime, AParkedAnswerIsFetchedWhileItsDocumentLives) {
    const std::uint32_t id = park_answer("main");
    ASSERT_NE(id, 0U);
    EXPECT_EQ(fetch("main", id), "parked answer");
}

TEST_F(DocumentLifetime, ANewDocumentDropsWhatTheOldOneLeft) {
    const std::uint32_t mine = park_answer("main");
    const std::uint32_t theirs = park_answer("other");
    listen("main");
    listen("main");
    listen("other");
    ASSERT_EQ(listeners_of("main"), 2U);

    ASSERT_TRUE(test->commit_document("main", "https://pos.zelpoparvel.app/next").ok());
    EXPECT_EQ(fetch("main", mine), gone(mine));
    EXPECT_EQ(listeners_of("main"), 0U);
    // The other web view's document is still there, and so is what it holds.
    EXPECT_EQ(fetch("other", theirs), "parked answer");
    EXPECT_EQ(listeners_of("other"), 1U);

    // The new document's own values and listeners are its own.
    const std::uint32_t next = park_answer("main");
    listen("main");
    EXPECT_EQ(fetch("main", next), "parked answer");
    EXPECT_EQ(listeners_of("main"), 1U);
}

TEST_F(DocumentLifetime, AClosedWindowDropsWhatItsDocumentLeft) {
    const std::uint32_t mine = park_answer("main");
    const std::uint32_t theirs = park_answer("other");
    ASSERT_TRUE(test->user_close("main").ok());
    ASSERT_TRUE(test->pump_until([&] { return test->window("main")->closed; }));
    // Fetched from the other window, which still exists: only its own value is left.
    EXPECT_EQ(fetch("other", mine), gone(mine));
    EXPECT_EQ(fetch("other", theirs), "parked answer");
}

}  // namespace
}  // namespace brelt::testing
