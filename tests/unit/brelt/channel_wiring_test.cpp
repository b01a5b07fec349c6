// The modules behind a real command channel with the client's access table:
// admitted calls reach them, commands they leave unhandled are "not found",
// refused ones never reach them.
#include <gtest/gtest.h>

#include "brelt/channel/channel.h"
#include "config/app_context.h"
#include "modules_harness.h"
#include "tests/support/page_invoke_key.h"

namespace modules_test {
namespace {

using nlohmann::json;

// Starts a headless app from the context generated for the kiosk origin, with its first configured
// window, then builds a command channel over it with the framework modules and an application
// handler that declines every call. invoke sends a command as a page would: a percent-encoded POST
// that carries the key found in the channel's page scripts. It returns whether the Brelt-Response
// header said ok, along with the parsed body. expect_rejected builds on invoke to check refusals,
// and listeners_ lets a test read back what a listen call recorded.
constexpr std::string_view kKioskOrigin = "https://pos.zelpoparvel.app";

// "plugin:a|b" with ":" and "|" percent-encoded, as the page sends it.
std::string encoded(std::string_view cmd) {
    // Only ':' and '|' are replaced and every other character is copied, so "plugin:app|name"
    // becomes "plugin%3Aapp%7Cname".
    std::string text;
    for (const char c : cmd) {
        if (c == ':')
            text += "%3A";
        else if (c == '|')
            text += "%7C";
        else
            text += c;
    }
    return text;
}

// ok is true only when the Brelt-Response header reads "ok". value is the body parsed as JSON, or
// a discarded value when the body is not JSON.
struct Reply {
    bool ok = false;
    json value;
};

class ChannelWiring : public ::testing::Test {
protected:
    // The app must be started before the settings can point at its authority and before the
    // channel is built on it. The key can be read only after the channel has produced the page
    // scripts for web view main/main.
    void SetUp() override {
        brelt::AppContext context = config::generate_app_context_for(kKioskOrigin, {});
        // at(0) throws if the generated context configures no window.
        brelt::WindowEntry main = context.config.app.windows.at(0);
        test_ = start_with_windows({main}, std::move(context));
        ASSERT_TRUE(test_);
        brelt::channel::ChannelSettings settings;
        settings.scheme_names = {"ipc", "brelt", "splash"};
        settings.frontend_url = brelt::url::Url::parse(std::string(kKioskOrigin) + "/").value();
        // channel_ is declared after test_ and so is destroyed first, while the authority it
        // points into still exists.
        settings.authority = &test_->app().context().authority;
        settings.invoke_handler = [](brelt::channel::CommandCall&) { return false; };
        // The modules share listeners_ with the test, which is how the listen test reads the
        // delivery the call recorded.
        settings.modules = brelt::framework_modules(listeners_);
        channel_ = std::make_unique<brelt::channel::CommandChannel>(test_->app(), std::move(settings));
        // An empty key means no key was found in the scripts, and the assertion stops the test.
        key_ = testing_support::invoke_key_in_scripts(channel_->page_scripts({"main", "main"}));
        ASSERT_FALSE(key_.empty());
    }

    // A POST of cmd from a page of origin in the web view; the call must be answered.
    Reply invoke(std::string_view cmd, const json& payload = json::object(),
                 const brelt::channel::WebviewRef& webview = {"main", "main"},
                 std::string_view origin = kKioskOrigin) {
        brelt::channel::HttpRequest request;
        request.method = "POST";
        request.uri = "ipc://localhost/" + encoded(cmd);
        request.headers.append("Content-Type", "application/json");
        request.headers.append("Brelt-Invoke-Key", key_);
        request.headers.append("Origin", std::string(origin));
        // The callback and error ids a page sends with each call.
        request.headers.append("Brelt-Callback", "1");
        request.headers.append("Brelt-Error", "2");
        const std::string body = payload.dump();
        request.body.assign(body.begin(), body.end());
        std::optional<brelt::channel::HttpResponse> response;
        // The responder only stores the answer, which is read right after this call, so an answer
        // given later counts as unanswered.
        channel_->handle_ipc_request(
            {webview, std::nullopt}, true, request,
            brelt::channel::HttpResponder([&](brelt::channel::HttpResponse answer) { response = answer; }));
        Reply reply;
        // An unanswered call fails the test but still returns ok false with a null value, so the
        // caller's checks go on.
        if (!response) {
            ADD_FAILURE() << cmd << " was not answered";
            return reply;
        }
        // Refusals are expected with status 200 too; only the Brelt-Response header tells success
        // from failure.
        EXPECT_EQ(response->status, 200) << cmd;
        reply.ok = response->headers.get("Brelt-Response") == "ok";
        reply.value = json::parse(std::string(response->body.begin(), response->body.end()), nullptr, false);
        return reply;
    }

    // Sends cmd from main with an empty object payload. The refusal text comes back as a JSON
    // string, which is why value is compared with text.
    void expect_rejected(std::string_view cmd, std::string_view text) {
        const Reply reply = invoke(cmd);
        EXPECT_FALSE(reply.ok) << cmd;
        EXPECT_EQ(reply.value, text) << cmd;
    }

    std::shared_ptr<brelt::EventListeners> listeners_ = std::make_shared<brelt::EventListeners>();
    std::unique_ptr<brelt::headless::TestApp> test_;
    std::unique_ptr<brelt::channel::CommandChannel> channel_;
    std::string key_;
};

TEST_F(ChannelWiring, AdmittedQueriesReachTheirModules) {
    const struct {
        const char* cmd;
        json expected;
    } calls[] = {
        {"plugin:app|version", "0.1.0"},
        {"plugin:app|name", "Zelpo Parvel"},
        {"plugin:app|bundle_type", nullptr},
        {"plugin:window|title", *test_->app().config().app.windows.at(0).title},
        {"plugin:window|is_fullscreen", true},
        {"plugin:window|is_decorated", false},
    };
    for (const auto& call : calls) {
        const Reply reply = invoke(call.cmd);
        EXPECT_TRUE(reply.ok) << call.cmd << ": " << reply.value;
        EXPECT_EQ(reply.value, call.expected) << call.cmd;
    }
}

TEST_F(ChannelWiring, TheDragRegionsDoubleClickIsAdmittedAndItsPressIsRefused) {
    // The double-click command is admitted and really maximizes main, while the press that would
    // start a drag is refused before it reaches a module.
    EXPECT_TRUE(invoke("plugin:window|internal_toggle_maximize").ok);
    EXPECT_TRUE(test_->window("main")->maximized);
    expect_rejected("plugin:window|start_dragging",
                    "Command plugin:window|start_dragging not allowed by ACL");
}

TEST_F(ChannelWiring, GrantedCommandsTheModulesLeaveUnhandledAreNotFound) {
    for (const char* cmd : {"plugin:app|register_listener", "plugin:app|remove_listener",
                            "plugin:window|current_monitor", "plugin:window|cursor_position",
                            "plugin:window|available_monitors", "plugin:window|get_all_windows"}) {
        const std::string_view name(cmd);
        // The not-found text drops the plugin prefix: for "plugin:window|cursor_position", '|'
        // sits at index 13, so substr(14) yields "cursor_position".
        expect_rejected(cmd, "Command " + std::string(name.substr(name.find('|') + 1)) + " not found");
    }
}

TEST_F(ChannelWiring, CallsOutsideTheGrantsNeverReachAModule) {
    // From the splash window, even a granted query of an existing window is refused.
    const Reply reply = invoke("plugin:window|title", json::object(), {"splash", "splash"}, "splash://index");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "Command plugin:window|title not allowed by ACL");
    // Even from the main window with its own origin, a command outside the grants is refused.
    expect_rejected("plugin:window|set_title", "Command plugin:window|set_title not allowed by ACL");
}

TEST_F(ChannelWiring, ListenThroughTheChannelAddsTheListenerToTheCallingPage) {
    const Reply reply = invoke("plugin:event|listen", json{{"event", "cart"}, {"handler", 9}});
    ASSERT_TRUE(reply.ok) << reply.value;
    ASSERT_TRUE(reply.value.is_number_unsigned());
    // The one script evaluated in main is the listener registration for the calling page.
    ASSERT_EQ(test_->window("main")->evaluated_scripts.size(), 1u);
    const auto deliveries = listeners_->deliveries("cart", brelt::EventTarget::any());
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].event_ids, std::vector<std::uint32_t>{reply.value.get<std::uint32_t>()});
}

}  // namespace
}  // namespace modules_test
