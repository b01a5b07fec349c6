// The event module: listeners recorded per web view and added to the page's
// store, their removal, and events delivered to the web views that listen.
#include <gtest/gtest.h>

#include "brelt/channel/page_scripts.h"
#include "brelt/module_event.h"
#include "modules_harness.h"

namespace modules_test {
namespace {

using brelt::event_dispatch_script;
using brelt::EventTarget;
using nlohmann::json;
using Kind = EventTarget::Kind;

// Drives the event module through ModulesHarness calls from two web views, main and side, each
// named by the same label as its window. Each test checks two things: the scripts each window had
// evaluated, and what harness_->listeners() records. evaluated_during counts each window's
// scripts, runs an action and returns only the scripts added meanwhile, so one test can check
// several emits in turn. The free tests at the end exercise EventListeners ids and forgetting.
// They also check event_reaches as a table of sent against listening targets, and the round trip
// between targets and their page-side JSON form.
const brelt::channel::WebviewRef kMain{"main", "main"};
const brelt::channel::WebviewRef kSide{"side", "side"};

class EventModule : public ::testing::Test {
protected:
    // The harness is built on the started app, so it is emplaced only after start succeeds;
    // harness_ is optional to allow this late construction.
    void SetUp() override {
        test_ = start_with_windows({window_entry("main"), window_entry("side")});
        ASSERT_TRUE(test_);
        harness_.emplace(test_->app());
    }

    // listen, which must answer an event id.
    std::uint32_t listen(const brelt::channel::WebviewRef& webview, std::string_view event, json target,
                         std::uint32_t handler) {
        json payload{{"event", event}, {"handler", handler}};
        // A null target leaves the key out, so the module's default target is what gets recorded.
        if (!target.is_null()) payload["target"] = std::move(target);
        // value() expects the call to succeed. An answer that is not an unsigned number fails the
        // test and yields 0.
        const json id = harness_->call("event", "listen", payload, webview).value();
        EXPECT_TRUE(id.is_number_unsigned()) << id;
        return id.is_number_unsigned() ? id.get<std::uint32_t>() : 0;
    }

    std::vector<std::string> scripts_of(std::string_view label) const {
        return test_->window(label)->evaluated_scripts;
    }

    // The scripts evaluated in each window while action ran.
    template <typename Action>
    std::pair<std::vector<std::string>, std::vector<std::string>> evaluated_during(Action action) {
        const std::size_t main_before = scripts_of("main").size();
        const std::size_t side_before = scripts_of("side").size();
        action();
        std::vector<std::string> main = scripts_of("main");
        std::vector<std::string> side = scripts_of("side");
        // Scripts are only ever appended, so dropping the first main_before entries leaves what
        // action added: 2 before and 3 after leaves the last one.
        main.erase(main.begin(), main.begin() + static_cast<std::ptrdiff_t>(main_before));
        side.erase(side.begin(), side.begin() + static_cast<std::ptrdiff_t>(side_before));
        return {main, side};
    }

    std::unique_ptr<brelt::headless::TestApp> test_;
    std::optional<ModulesHarness> harness_;
};

TEST_F(EventModule, ListenAnswersANewIdAndAddsTheListenerToTheCallingPage) {
    const std::uint32_t first =
        listen(kMain, "brelt://resize", json{{"kind", "Window"}, {"label", "main"}}, 77);
    const std::uint32_t second = listen(kSide, "order-ready", nullptr, 78);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    // Each listen evaluates exactly one registration script, and only in the calling window.
    ASSERT_EQ(scripts_of("main").size(), 1u);
    // The target reaches the page serialized compactly, in the page-side form that
    // parse_event_target reads.
    EXPECT_EQ(scripts_of("main")[0], brelt::channel::listener_registration_script(
                                         "brelt://resize", first, R"({"kind":"Window","label":"main"})", 77));
    // Without a target the listener hears the event whoever it is sent to.
    ASSERT_EQ(scripts_of("side").size(), 1u);
    EXPECT_EQ(scripts_of("side")[0],
              brelt::channel::listener_registration_script("order-ready", second, R"({"kind":"Any"})", 78));
}

// why labels the failing case in the test output; rejection is the exact text the call must
// answer.
struct BadListen {
    const char* why;
    json payload;
    const char* rejection;
};

TEST_F(EventModule, ListenWithBadArgumentsIsRejectedAndRecordsNothing) {
    const BadListen cases[] = {
        {"no event", json{{"handler", 1}},
         "invalid args `event` for command `listen`: missing required key event"},
        {"event name with a blank", json{{"event", "order ready"}, {"handler", 1}},
         "invalid args `event` for command `listen`: event names may hold only letters, digits and the "
         "characters -, /, : and _"},
        {"empty event name", json{{"event", ""}, {"handler", 1}},
         "invalid args `event` for command `listen`: event names may hold only letters, digits and the "
         "characters -, /, : and _"},
        {"no handler", json{{"event", "a"}},
         "invalid args `handler` for command `listen`: missing required key handler"},
        {"negative handler", json{{"event", "a"}, {"handler", -1}},
         "invalid args `handler` for command `listen`: expected an unsigned 32-bit integer"},
        {"handler beyond 32 bits", json{{"event", "a"}, {"handler", 4294967296ULL}},
         "invalid args `handler` for command `listen`: expected an unsigned 32-bit integer"},
        {"unknown target kind", json{{"event", "a"}, {"handler", 1}, {"target", {{"kind", "Tray"}}}},
         "invalid args `target` for command `listen`: unknown event target kind Tray"},
        {"labelled kind without label",
         json{{"event", "a"}, {"handler", 1}, {"target", {{"kind", "Window"}}}},
         "invalid args `target` for command `listen`: an event target of kind Window needs a label"},
    };
    for (const BadListen& bad : cases) {
        EXPECT_EQ(harness_->call("event", "listen", bad.payload).rejection(), bad.rejection) << bad.why;
    }
    // No registration script ran and nothing was recorded for "a", the event every case that gets
    // past event validation names.
    EXPECT_TRUE(scripts_of("main").empty());
    EXPECT_TRUE(harness_->listeners().deliveries("a", EventTarget::any()).empty());
}

TEST_F(EventModule, ListenFromAWindowThatIsGoneIsRejected) {
    ASSERT_TRUE(test_->user_close("side").ok());
    // Once side is closed, a listen from it is refused rather than recorded for a web view that no
    // longer exists.
    EXPECT_EQ(harness_->call("event", "listen", json{{"event", "a"}, {"handler", 1}}, kSide).rejection(),
              "window not found: side");
    EXPECT_TRUE(harness_->listeners().deliveries("a", EventTarget::any()).empty());
}

TEST_F(EventModule, EventsReachTheListeningWebViewsWithTheirOwnIds) {
    const std::uint32_t main_any = listen(kMain, "order-ready", nullptr, 1);
    const std::uint32_t side_own =
        listen(kSide, "order-ready", json{{"kind", "Window"}, {"label", "side"}}, 2);
    // main listens twice with no target and once to "other", which must not appear in any dispatch
    // below.
    const std::uint32_t main_any_again = listen(kMain, "order-ready", nullptr, 3);
    listen(kMain, "other", nullptr, 4);
    const json payload{{"ticket", 17}};

    auto [main, side] = evaluated_during([&] {
        brelt::emit_event(test_->app(), harness_->listeners(), "order-ready", payload, EventTarget::any());
    });
    // One dispatch script per web view carries all its matching ids, in the order they were
    // registered.
    EXPECT_EQ(main, std::vector{event_dispatch_script("order-ready", payload, {main_any, main_any_again})});
    EXPECT_EQ(side, std::vector{event_dispatch_script("order-ready", payload, {side_own})});

    // Sent to the window "main": the listener of "side" that hears only its own window stays silent.
    std::tie(main, side) = evaluated_during([&] {
        // Sent to window main: main's listeners with no target still hear it, while side's
        // listener, bound to window side, does not.
        brelt::emit_event(test_->app(), harness_->listeners(), "order-ready", payload,
                          EventTarget::window("main"));
    });
    EXPECT_EQ(main, std::vector{event_dispatch_script("order-ready", payload, {main_any, main_any_again})});
    EXPECT_TRUE(side.empty());
}

// unlisten answers null whether or not anything was removed, so only the recorded deliveries show
// its effect.
TEST_F(EventModule, UnlistenRemovesOnlyTheCallersOwnListener) {
    const std::uint32_t id = listen(kMain, "order-ready", nullptr, 1);
    // Another web view cannot remove it, nor can the wrong event name.
    EXPECT_EQ(
        harness_->call("event", "unlisten", json{{"event", "order-ready"}, {"eventId", id}}, kSide).value(),
        nullptr);
    EXPECT_EQ(harness_->call("event", "unlisten", json{{"event", "other"}, {"eventId", id}}).value(),
              nullptr);
    // The wrong web view and the wrong event name both left the one listener in place.
    ASSERT_EQ(harness_->listeners().deliveries("order-ready", EventTarget::any()).size(), 1u);

    EXPECT_EQ(harness_->call("event", "unlisten", json{{"event", "order-ready"}, {"eventId", id}}).value(),
              nullptr);
    EXPECT_TRUE(harness_->listeners().deliveries("order-ready", EventTarget::any()).empty());
    // A second unlisten of the same id is no error.
    EXPECT_EQ(harness_->call("event", "unlisten", json{{"event", "order-ready"}, {"eventId", id}}).value(),
              nullptr);
    // A missing eventId is still refused, even though an unknown id is not.
    EXPECT_EQ(harness_->call("event", "unlisten", json{{"event", "order-ready"}}).rejection(),
              "invalid args `eventId` for command `unlisten`: missing required key eventId");
}

TEST_F(EventModule, PagesEmitToEveryListenerOrToATarget) {
    const std::uint32_t main_id = listen(kMain, "cart", json{{"kind", "Window"}, {"label", "main"}}, 1);
    const std::uint32_t side_id = listen(kSide, "cart", nullptr, 2);
    const json payload{{"items", 3}};

    // An emit with no target from side reaches main's listener bound to window main as well as
    // side's own listener.
    auto [main, side] = evaluated_during([&] {
        EXPECT_EQ(
            harness_->call("event", "emit", json{{"event", "cart"}, {"payload", payload}}, kSide).value(),
            nullptr);
    });
    EXPECT_EQ(main, std::vector{event_dispatch_script("cart", payload, {main_id})});
    EXPECT_EQ(side, std::vector{event_dispatch_script("cart", payload, {side_id})});

    // A bare label names every target with that label; the listener of the
    // window "main" does not hear it, the one of every target does.
    std::tie(main, side) = evaluated_during([&] {
        EXPECT_EQ(harness_->call("event", "emit_to", json{{"target", "side"}, {"event", "cart"}}).value(),
                  nullptr);
    });
    EXPECT_TRUE(main.empty());
    // With no payload given, the dispatch carries null.
    EXPECT_EQ(side, std::vector{event_dispatch_script("cart", nullptr, {side_id})});

    EXPECT_EQ(harness_->call("event", "emit_to", json{{"event", "cart"}}).rejection(),
              "invalid args `target` for command `emit_to`: missing required key target");
}

TEST_F(EventModule, ListenersOfAClosedWindowAreForgottenOnTheNextEvent) {
    listen(kSide, "cart", nullptr, 2);
    ASSERT_TRUE(test_->user_close("side").ok());
    // Closing side does not by itself drop its listeners; the next emit finds the window gone and
    // forgets them.
    brelt::emit_event(test_->app(), harness_->listeners(), "cart", nullptr, EventTarget::any());
    EXPECT_TRUE(harness_->listeners().deliveries("cart", EventTarget::any()).empty());
}

// Works on a bare EventListeners, with no app or module involved.
TEST(EventListeners, IdsStayUniqueAndForgettingAWebViewDropsOnlyItsListeners) {
    brelt::EventListeners listeners;
    const std::uint32_t a = listeners.add(kMain, "cart", EventTarget::any());
    const std::uint32_t b = listeners.add(kSide, "cart", EventTarget::any());
    ASSERT_TRUE(listeners.remove(kMain, "cart", a));
    // An id is not handed out again after its listener went.
    const std::uint32_t c = listeners.add(kMain, "cart", EventTarget::any());
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    // forget_webview drops only side's listener; main's remaining listener keeps its id.
    listeners.forget_webview(kSide);
    const auto deliveries = listeners.deliveries("cart", EventTarget::any());
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].webview.window_label, "main");
    EXPECT_EQ(deliveries[0].event_ids, std::vector<std::uint32_t>{c});
}

struct Reach {
    EventTarget sent;
    EventTarget listening;
    bool reaches;
};

// Any on either side reaches everything. App reaches only App. A Window never reaches a Webview of
// the same label, whereas WebviewWindow and AnyLabel match either kind with an equal label.
// Different labels never match.
TEST(EventTargets, WhichListenersAnEventReaches) {
    const EventTarget any = EventTarget::any();
    const EventTarget app{Kind::App, {}};
    const EventTarget main_window{Kind::Window, "main"};
    const EventTarget main_webview{Kind::Webview, "main"};
    const EventTarget main_both{Kind::WebviewWindow, "main"};
    const EventTarget main_label{Kind::AnyLabel, "main"};
    const EventTarget side_window{Kind::Window, "side"};
    const Reach cases[] = {
        {any, main_window, true},
        {main_window, any, true},
        {app, app, true},
        {app, main_window, false},
        {main_window, app, false},
        {main_window, main_window, true},
        {main_window, side_window, false},
        {main_window, main_webview, false},
        {main_both, main_webview, true},
        {main_window, main_both, true},
        {main_label, main_webview, true},
        {main_window, main_label, true},
        {main_label, side_window, false},
        {any, app, true},
    };
    for (const Reach& reach : cases) {
        EXPECT_EQ(brelt::event_reaches(reach.sent, reach.listening), reach.reaches)
            << brelt::event_target_json(reach.sent) << " to " << brelt::event_target_json(reach.listening);
    }
}

TEST(EventTargets, TargetsReadAndWriteThePageSideForm) {
    // Each form must read back to exactly itself, so parsing and writing agree for these kinds.
    for (const json& form :
         {json{{"kind", "Any"}}, json{{"kind", "App"}}, json{{"kind", "AnyLabel"}, {"label", "main"}},
          json{{"kind", "Webview"}, {"label", "w"}}, json{{"kind", "WebviewWindow"}, {"label", "main"}}}) {
        auto target = brelt::parse_event_target(form);
        ASSERT_TRUE(target.ok()) << form << ": " << target.error();
        EXPECT_EQ(brelt::event_target_json(*target), form);
    }
    // A bare string is taken as an AnyLabel target with that label, which is how emit_to reads its
    // target.
    EXPECT_EQ(*brelt::parse_event_target("main"), (EventTarget{Kind::AnyLabel, "main"}));
    // A JSON number is neither a string nor an object, so it is refused.
    EXPECT_FALSE(brelt::parse_event_target(json(3)).ok());
}

}  // namespace
}  // namespace modules_test
