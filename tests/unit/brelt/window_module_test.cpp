// The window module: each query answers the backend's state of the window the
// call names (or the calling one), and the drag region's double click.
#include <gtest/gtest.h>

#include "modules_harness.h"

namespace modules_test {
namespace {

using brelt::headless::OperationKind;
using nlohmann::json;

// Builds JSON in the shape the module answers with, for comparing whole sizes and positions in one
// step.
json size(int width, int height) {
    return json{{"width", width}, {"height", height}};
}
json position(int x, int y) {
    return json{{"x", x}, {"y", y}};
}

class WindowModule : public ::testing::Test {
protected:
    void SetUp() override {
        // "side" first, so that "main", built last, holds the focus.
        brelt::WindowEntry side = window_entry("side");
        side.fullscreen = true;
        side.visible = false;
        side.width = 300;
        side.height = 200;
        brelt::WindowEntry main = window_entry("main");
        main.title = "Caja 3";
        // A fractional x of 10.4 is answered as 10 by the position queries.
        main.x = 10.4;
        main.y = 20;
        main.width = 640;
        main.height = 480;
        main.decorations = false;
        main.resizable = false;
        main.maximizable = false;
        main.closable = false;
        main.always_on_top = true;
        main.theme = brelt::Theme::Dark;
        test_ = start_with_windows({side, main});
        ASSERT_TRUE(test_);
        // The harness needs a running app, so it is held in an optional and built only once the
        // windows exist.
        harness_.emplace(test_->app());
    }

    std::unique_ptr<brelt::headless::TestApp> test_;
    std::optional<ModulesHarness> harness_;
};

struct WindowQuery {
    const char* command;
    json main;
    json side;
};

// For each command, the answer expected for "main" and then for "side". Side reports the 1920×1080
// screen because it is fullscreen, and the default title "Brelt" because it has no title of its
// own.
const WindowQuery kQueries[] = {
    {"title", "Caja 3", "Brelt"},
    {"is_fullscreen", false, true},
    {"is_visible", true, false},
    {"is_focused", true, false},
    {"is_decorated", false, true},
    {"is_resizable", false, true},
    {"is_maximized", false, false},
    {"is_maximizable", false, true},
    {"is_minimizable", true, true},
    {"is_closable", false, true},
    {"is_minimized", false, false},
    {"is_enabled", true, true},
    {"is_always_on_top", true, false},
    {"theme", "dark", "light"},
    {"inner_size", size(640, 480), size(1920, 1080)},
    {"outer_size", size(640, 480), size(1920, 1080)},
    {"inner_position", position(10, 20), position(0, 0)},
    {"outer_position", position(10, 20), position(0, 0)},
    {"scale_factor", 1.0, 1.0},
};

TEST_F(WindowModule, EachQueryAnswersTheStateOfTheWindowTheCallNames) {
    for (const WindowQuery& query : kQueries) {
        SCOPED_TRACE(query.command);
        // Without a label or an explicit caller, the harness's default call answers for "main".
        EXPECT_EQ(harness_->call("window", query.command).value(), query.main);
        EXPECT_EQ(harness_->call("window", query.command, json{{"label", "side"}}).value(), query.side);
        // Without a label the calling window is meant, whichever it is.
        EXPECT_EQ(harness_->call("window", query.command, json::object(), {"side", "side"}).value(),
                  query.side);
        // A null label counts as no label.
        EXPECT_EQ(harness_->call("window", query.command, json{{"label", nullptr}}).value(), query.main);
    }
}

TEST_F(WindowModule, AnswersFollowTheWindowsCurrentState) {
    const auto main = test_->app().get_webview_window("main");
    ASSERT_TRUE(main);
    ASSERT_TRUE(main->hide().ok());
    // Hiding "main" also makes it report no focus.
    EXPECT_EQ(harness_->call("window", "is_visible").value(), false);
    EXPECT_EQ(harness_->call("window", "is_focused").value(), false);
    ASSERT_TRUE(main->set_fullscreen(true).ok());
    EXPECT_EQ(harness_->call("window", "is_fullscreen").value(), true);
    // Fullscreen makes the size query report the screen size.
    EXPECT_EQ(harness_->call("window", "inner_size").value(), size(1920, 1080));
}

TEST_F(WindowModule, ARawBytesBodyMeansTheCallingWindow) {
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    // A body that is not a JSON object carries no label, so the calling window "side" answers.
    EXPECT_EQ(harness_->call("window", "title", bytes, {"side", "side"}).value(), "Brelt");
}

TEST_F(WindowModule, AWindowThatDoesNotExistIsARejection) {
    EXPECT_EQ(harness_->call("window", "title", json{{"label", "nowhere"}}).rejection(),
              "window not found: nowhere");
    EXPECT_EQ(harness_->call("window", "internal_toggle_maximize", json{{"label", "nowhere"}}).rejection(),
              "window not found: nowhere");
    // The calling window closed while its call was under way.
    ASSERT_TRUE(test_->user_close("side").ok());
    EXPECT_EQ(harness_->call("window", "is_visible", json::object(), {"side", "side"}).rejection(),
              "window not found: side");
}

TEST_F(WindowModule, ALabelThatIsNoTextIsARejection) {
    // A label that is not a string is refused with a message naming the argument and the command.
    EXPECT_EQ(harness_->call("window", "title", json{{"label", 7}}).rejection(),
              "invalid args `label` for command `title`: expected a string");
}

TEST_F(WindowModule, DoubleClickTogglesTheMaximisedStateOfAResizableWindow) {
    const json side{{"label", "side"}};
    // The toggle returns null. "side" is resizable, so two toggles maximise it and then restore
    // it, and the operation log shows the create followed by two toggles.
    EXPECT_EQ(harness_->call("window", "internal_toggle_maximize", side).value(), nullptr);
    EXPECT_TRUE(test_->window("side")->maximized);
    EXPECT_EQ(harness_->call("window", "is_maximized", side).value(), true);
    EXPECT_EQ(harness_->call("window", "internal_toggle_maximize", json::object(), {"side", "side"}).value(),
              nullptr);
    EXPECT_FALSE(test_->window("side")->maximized);
    const std::vector<OperationKind> expected{OperationKind::Create, OperationKind::ToggleMaximize,
                                              OperationKind::ToggleMaximize};
    EXPECT_EQ(test_->operations_of("side"), expected);
}

TEST_F(WindowModule, DoubleClickLeavesAWindowThatMayNotBeResizedAsItIs) {
    // "main" was built with resizable false, so the toggle changes nothing and only its create is
    // logged.
    EXPECT_EQ(harness_->call("window", "internal_toggle_maximize").value(), nullptr);
    EXPECT_FALSE(test_->window("main")->maximized);
    EXPECT_EQ(test_->operations_of("main"), std::vector<OperationKind>{OperationKind::Create});
}

}  // namespace
}  // namespace modules_test
