// Answers given on other threads than the one that delivered the call.

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include "brelt/channel/command.h"
#include "channel_harness.h"

namespace channel_test {
namespace {

using brelt::channel::HttpResponse;
using brelt::channel::InvokeResponse;

// The "hold" command leaves its call unanswered in harness.held(). Answering it from another
// thread must still reach the HttpResponder given here.
TEST(ChannelThreads, IpcAnswerFromAnotherThreadIsDelivered) {
    ChannelHarness harness;
    std::promise<HttpResponse> delivered;
    harness.channel().handle_ipc_request(
        {{"main", "main"}, std::nullopt}, true, harness.valid_post("hold"),
        brelt::channel::HttpResponder([&](HttpResponse r) { delivered.set_value(std::move(r)); }));
    ASSERT_EQ(harness.held().size(), 1u);
    std::thread worker([&] { harness.held()[0].respond(InvokeResponse::ok_json("[1]")); });
    worker.join();
    // get() waits until the responder has run, so the checks see the finished response.
    const HttpResponse response = delivered.get_future().get();
    EXPECT_EQ(response.headers.get("Brelt-Response"), "ok");
    EXPECT_EQ(text_of(response.body), "[1]");
}

// Sixteen held, unblocked calls are answered from sixteen threads at once. Each answer is above
// 8192 bytes, so every one goes into the shared data store. The script sink may run on any worker,
// hence the mutex.
TEST(ChannelThreads, CallbackChannelStoresFromManyThreads) {
    ChannelHarness harness;
    constexpr int kCalls = 16;
    std::mutex lock;
    std::vector<std::string> scripts;
    for (int i = 0; i < kCalls; ++i) {
        harness.channel().handle_message({{"main", "main"}, std::nullopt}, "https://pos.zelpoparvel.app",
                                         harness.message("hold", nlohmann::json::object(), false),
                                         [&](std::string script) {
                                             std::lock_guard guard(lock);
                                             scripts.push_back(std::move(script));
                                         });
    }
    ASSERT_EQ(harness.held().size(), static_cast<std::size_t>(kCalls));
    std::vector<std::thread> workers;
    for (int i = 0; i < kCalls; ++i) {
        workers.emplace_back([&, i] {
            // The value starts with "[" and i, so its first four bytes tell answers apart: i = 3
            // gives [3," and i = 12 gives [12,.
            const std::string value = "[" + std::to_string(i) + ",\"" + std::string(9000, 'v') + "\"]";
            harness.held()[static_cast<std::size_t>(i)].respond(InvokeResponse::ok_json(value));
        });
    }
    for (std::thread& worker : workers) worker.join();
    ASSERT_EQ(scripts.size(), static_cast<std::size_t>(kCalls));

    // Every stored value has its own id and is fetched back whole.
    const std::regex id_pattern("'Brelt-Channel-Id': '([0-9]+)'");
    std::set<std::string> ids;
    std::set<std::string> fetched;
    for (const std::string& script : scripts) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(script, match, id_pattern)) << script.substr(0, 200);
        ids.insert(match[1].str());
        brelt::channel::HttpRequest fetch = harness.valid_post("plugin%3A__BRELT_CHANNEL__%7Cfetch", "null");
        fetch.headers.append("Brelt-Channel-Id", match[1].str());
        const auto response = harness.send(fetch);
        ASSERT_TRUE(response.has_value());
        fetched.insert(text_of(response->body).substr(0, 4));
    }
    // Sixteen distinct ids and sixteen distinct fetched prefixes show that no concurrent store
    // overwrote or reused another entry.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCalls));
    EXPECT_EQ(fetched.size(), static_cast<std::size_t>(kCalls));
}

}  // namespace
}  // namespace channel_test
