// The set-up hook on the headless backend: the windows it builds, the debug
// log lines in their order, the splash-closer, the menu and the navigation hook.
#include "shell/setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "brelt/backend/headless/test_app.h"
#include "brelt/channel/local_page.h"
#include "brelt/page_address.h"
#include "config/app_context.h"
#include "config/kiosk_origin.h"
#include "shell/bridge.h"
#include "shell/logs.h"
#include "shell/menu.h"
#include "shell/splash_page.h"
#include "tests/support/temp_dir.h"

namespace {

using brelt::headless::OperationKind;
using brelt::headless::TestApp;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The messages of the debug log, in order (time stamps removed).
std::vector<std::string> debug_messages() {
    // Keeps only lines that open with a bracket and contain "] ", taking the text after the first
    // "] ". Later lines of a message that contains breaks are usually dropped this way, so each
    // entry counts once.
    std::vector<std::string> messages;
    std::istringstream log(read_file(shell::debug_log_path()));
    for (std::string line; std::getline(log, line);) {
        const std::size_t end = line.find("] ");
        if (line.starts_with("[") && end != std::string::npos) messages.push_back(line.substr(end + 2));
    }
    return messages;
}

class ShellSetup : public ::testing::Test {
protected:
    // Wires the splash scheme handler, the menu handler and the set-up hook the same way for every
    // test, then starts the headless app. A failed start is reported by EXPECT and returns null,
    // so each test's ASSERT_TRUE(test) stops there.
    std::unique_ptr<TestApp> start(brelt::AppContext context, brelt::headless::HeadlessOptions options = {}) {
        brelt::Builder builder;
        builder.register_asynchronous_uri_scheme_protocol("splash", shell::serve_splash_page)
            .on_menu_event(shell::handle_menu_event)
            .setup(shell::setup_shell);
        auto started = TestApp::start(std::move(builder), std::move(context), std::move(options));
        EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
        return started.ok() ? std::move(started).value() : nullptr;
    }

    // The documented origin, whatever KIOSK_ORIGIN this build has.
    static brelt::AppContext context() {
        return config::generate_app_context_for("https://pos.zelpoparvel.app", brelt::AssetTable{});
    }

    // Each test's debug log goes to its own folder, so debug_messages() sees only the lines of
    // that test's start.
    TempDir dir;
    ScopedEnv tmpdir{testing_support::temp_folder_variable(), dir.path()};
};

TEST_F(ShellSetup, LogsEveryStepInOrderAndClosesTheSplashAfterTheDelay) {
    auto test = start(context());
    ASSERT_TRUE(test);
    ASSERT_FALSE(test->setup_error()) << *test->setup_error();
    const std::vector<std::string> setup_lines = debug_messages();
    // The hook writes exactly eleven lines before returning. The line at index 3 is only checked
    // for a phrase, not for its full text.
    ASSERT_EQ(setup_lines.size(), 11u);
    EXPECT_EQ(setup_lines[0], "setup() entered");
    EXPECT_EQ(setup_lines[1], "creating splash window ...");
    EXPECT_EQ(setup_lines[2], "splash window built OK");
    EXPECT_NE(setup_lines[3].find("window configuration"), std::string::npos);
    // The address is logged as the debug structure of the parsed URL of the origin fixed by
    // context(), so this text follows that origin.
    EXPECT_EQ(
        setup_lines[4],
        "window config OK (label='main', url='External(Url { scheme: \"https\", cannot_be_a_base: false, "
        "username: \"\", password: None, host: Some(Domain(\"pos.zelpoparvel.app\")), port: None, path: "
        "\"/\", query: None, fragment: None })')");
    EXPECT_EQ(setup_lines[5], "building menu ...");
    EXPECT_EQ(setup_lines[6], "menu built OK");
    EXPECT_EQ(setup_lines[7], "creating main webview window ...");
    EXPECT_EQ(setup_lines[8], "main webview window built OK (hidden)");
    EXPECT_EQ(setup_lines[9], "spawning splash-closer task (2500ms)");
    EXPECT_EQ(setup_lines[10], "setup() returning Ok");

    // The main window waits hidden behind the splash window.
    ASSERT_TRUE(test->window("main"));
    EXPECT_FALSE(test->window("main")->visible);
    EXPECT_TRUE(test->window("splash")->visible);

    // Pumping the event loop lets the closer's 2500 ms delay pass. The ten-second bound leaves
    // room for slow machines.
    ASSERT_TRUE(test->pump_until([&] { return test->window("main")->visible; }, std::chrono::seconds(10)));
    // The closer can make the window visible before it writes its last lines, so this waits for
    // all fourteen. The result is not checked here; the count is asserted next.
    test->pump_until([&] { return debug_messages().size() >= 14; });
    const std::vector<std::string> all = debug_messages();
    ASSERT_EQ(all.size(), 14u);
    EXPECT_EQ(all[11], "splash-closer: closing splash");
    EXPECT_EQ(all[12], "splash-closer: showing main window");
    EXPECT_EQ(all[13], "splash-closer: done");
    // When the closer is done, the splash window is closed and the main window is focused and full
    // screen.
    EXPECT_TRUE(test->window("splash")->closed);
    EXPECT_TRUE(test->window("main")->focused);
    EXPECT_TRUE(test->window("main")->fullscreen);
}

// Waiting until main is focused means the closer has finished. The recorded backend operations are
// then cut down to close, show and focus, and the first three must be splash close, main show and
// main focus, in that order.
TEST_F(ShellSetup, TheMainWindowIsShownOnlyAfterTheSplashCloseRequest) {
    auto test = start(context());
    ASSERT_TRUE(test);
    ASSERT_TRUE(test->pump_until([&] { return test->window("main")->focused; }, std::chrono::seconds(10)));
    std::vector<std::string> order;
    for (const auto& op : test->operations()) {
        if (op.kind == OperationKind::Close || op.kind == OperationKind::Show ||
            op.kind == OperationKind::Focus) {
            order.push_back(op.label + ":" + std::string(brelt::headless::operation_name(op.kind)));
        }
    }
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "splash:" + std::string(brelt::headless::operation_name(OperationKind::Close)));
    EXPECT_EQ(order[1], "main:" + std::string(brelt::headless::operation_name(OperationKind::Show)));
    EXPECT_EQ(order[2], "main:" + std::string(brelt::headless::operation_name(OperationKind::Focus)));
}

// The splash window is fixed at 480 by 360, centred, undecorated, on top and with a shadow. It has
// no menu, and the bridge script is never injected into it.
TEST_F(ShellSetup, SplashAndMainWindowSettings) {
    auto test = start(context());
    ASSERT_TRUE(test);
    const auto splash = test->window("splash");
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->spec.start_url,
              brelt::custom_scheme_address(shell::kSplashUrl, brelt::headless::system_scheme_form(), false));
    EXPECT_EQ(splash->spec.entry.width, 480.0);
    EXPECT_EQ(splash->spec.entry.height, 360.0);
    EXPECT_TRUE(splash->spec.entry.center);
    EXPECT_FALSE(splash->spec.entry.resizable);
    EXPECT_FALSE(splash->spec.entry.decorations);
    EXPECT_TRUE(splash->spec.entry.always_on_top);
    EXPECT_FALSE(splash->spec.entry.always_on_bottom);
    EXPECT_TRUE(splash->spec.entry.shadow);
    EXPECT_FALSE(splash->spec.menu.has_value());
    EXPECT_EQ(std::count(splash->spec.scripts.begin(), splash->spec.scripts.end(),
                         std::string(shell::BRIDGE_INIT_SCRIPT)),
              0);

    const auto main = test->window("main");
    ASSERT_TRUE(main);
    // The main window must equal the first configured entry field by field, apart from visible,
    // which set-up forces to false so the closer can show it later.
    brelt::WindowEntry expected = context().config.app.windows[0];
    expected.visible = false;  // the only change the shell makes
    EXPECT_TRUE(main->spec.entry == expected);
    ASSERT_FALSE(main->spec.scripts.empty());
    // The bridge script must be the last of the main window's scripts.
    EXPECT_EQ(main->spec.scripts.back(), shell::BRIDGE_INIT_SCRIPT);
    ASSERT_TRUE(main->spec.menu.has_value());
    ASSERT_EQ(main->spec.menu->submenus.size(), 1u);
    const brelt::Submenu& view = main->spec.menu->submenus[0];
    EXPECT_EQ(view.text, "Ver");
    EXPECT_TRUE(view.enabled);
    ASSERT_EQ(view.items.size(), 1u);
    EXPECT_EQ(view.items[0].id, "toggle_fullscreen");
    EXPECT_EQ(view.items[0].text, "Pantalla completa");
    EXPECT_TRUE(view.items[0].enabled);
    EXPECT_FALSE(view.items[0].accelerator.has_value());
}

// Set-up hides the main window whatever the entry says, and the closer shows it, so an entry
// already marked hidden still ends up visible.
TEST_F(ShellSetup, AnEntryThatSaysHiddenIsShownByTheCloserAllTheSame) {
    brelt::AppContext hidden = context();
    hidden.config.app.windows[0].visible = false;
    auto test = start(std::move(hidden));
    ASSERT_TRUE(test);
    ASSERT_TRUE(test->pump_until([&] { return test->window("main")->visible; }, std::chrono::seconds(10)));
}

// With no windows configured, the hook fails after five log lines, and the last one starts with
// "ERROR: ". The error text carries the framework's set-up prefix. No main window is built, and
// the splash window stays open.
TEST_F(ShellSetup, EmptyWindowListFailsAfterTheConfigurationLine) {
    brelt::AppContext empty = context();
    empty.config.app.windows.clear();
    auto test = start(std::move(empty));
    ASSERT_TRUE(test);
    ASSERT_TRUE(test->setup_error());
    EXPECT_TRUE(
        test->setup_error()->starts_with("Failed to setup app: error encountered during setup hook: "));
    EXPECT_NE(test->setup_error()->find("window configuration missing"), std::string::npos);
    const auto lines = debug_messages();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines.back().starts_with("ERROR: "));
    EXPECT_FALSE(test->window("main"));
    EXPECT_TRUE(test->window("splash")->visible);  // stays until the process ends
}

// Giving the main window the splash label makes its build fail. The log therefore stops at the
// line that announces the attempt, and only the splash window remains alive.
TEST_F(ShellSetup, AFailedMainBuildReturnsTheFrameworksError) {
    brelt::AppContext clash = context();
    clash.config.app.windows[0].label = "splash";  // a second window with the same label cannot be built
    auto test = start(std::move(clash));
    ASSERT_TRUE(test);
    ASSERT_TRUE(test->setup_error());
    const auto lines = debug_messages();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "creating main webview window ...");
    EXPECT_EQ(test->live_labels(), std::vector<std::string>{"splash"});
}

// If the user closes the splash window first, the closer still runs to the end: main gets focus
// and the log still ends with the closer's last line.
TEST_F(ShellSetup, SplashClosedByTheUserStillShowsTheMainWindow) {
    auto test = start(context());
    ASSERT_TRUE(test);
    ASSERT_TRUE(test->user_close("splash").ok());
    ASSERT_TRUE(test->pump_until([&] { return test->window("main")->focused; }, std::chrono::seconds(10)));
    test->pump_until([&] { return debug_messages().size() >= 14; });
    EXPECT_EQ(debug_messages().back(), "splash-closer: done");
}

// Main starts full screen, and each activation of the item flips it. The pump lets the menu
// handler run before each check.
TEST_F(ShellSetup, MenuItemTogglesFullScreenBothWays) {
    auto test = start(context());
    ASSERT_TRUE(test);
    ASSERT_TRUE(test->window("main")->fullscreen);
    ASSERT_TRUE(test->activate_menu_item("main", "toggle_fullscreen").ok());
    test->pump();
    EXPECT_FALSE(test->window("main")->fullscreen);
    ASSERT_TRUE(test->activate_menu_item("main", "toggle_fullscreen").ok());
    test->pump();
    EXPECT_TRUE(test->window("main")->fullscreen);
}

// Every navigation, allowed or refused, adds exactly one on_navigation line holding the address as
// requested, in request order. navigate() returns the rule's decision. Comparing only the lines
// written after the count taken at the start, and keeping only those with the on_navigation
// prefix, ignores other log lines such as the closer's.
TEST_F(ShellSetup, EveryNavigationLeavesOneLineAndFollowsTheRule) {
    auto test = start(context());
    ASSERT_TRUE(test);
    const std::size_t before = debug_messages().size();
    EXPECT_EQ(test->navigate("main", "http://localhost:8080/page").value(), true);
    // This page is built from the build's KIOSK_ORIGIN, not the documented origin, and is still
    // expected to pass.
    const std::string kiosk_page = std::string(config::KIOSK_ORIGIN) + "/caja";
    EXPECT_EQ(test->navigate("main", kiosk_page).value(), true);
    EXPECT_EQ(test->navigate("main", "http://127.0.0.1:8080/").value(), false);
    EXPECT_EQ(test->navigate("main", "file:///etc/passwd").value(), false);
    const auto lines = debug_messages();
    std::vector<std::string> navigation(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    std::erase_if(navigation, [](const std::string& line) { return !line.starts_with("on_navigation -> "); });
    EXPECT_EQ(navigation,
              (std::vector<std::string>{
                  "on_navigation -> http://localhost:8080/page", "on_navigation -> " + kiosk_page,
                  "on_navigation -> http://127.0.0.1:8080/", "on_navigation -> file:///etc/passwd"}));
}

// The splash window loads its page where the web view serves the scheme, and
// the channel counts that address as the application's own.
TEST_F(ShellSetup, TheSplashPageLoadsAtALocalAddressInEitherForm) {
    // The splash address in each form the web view may serve a custom scheme in: the native
    // scheme, or http on a localhost subdomain.
    const std::pair<brelt::channel::SchemeForm, const char*> cases[] = {
        {brelt::channel::SchemeForm::Native, "splash://index"},
        {brelt::channel::SchemeForm::HttpHost, "http://splash.localhost/index"},
    };
    for (const auto& [form, address] : cases) {
        SCOPED_TRACE(address);
        // Each form needs a fresh app, because the scheme form is a start option of the headless
        // backend.
        brelt::headless::HeadlessOptions options;
        options.scheme_form = form;
        auto test = start(context(), options);
        ASSERT_TRUE(test);
        ASSERT_EQ(test->window("splash")->spec.start_url, address);
        const auto page = test->request("splash", brelt::channel::HttpRequest{"GET", address, {}, {}});
        ASSERT_TRUE(page.ok()) << page.error();
        EXPECT_EQ(std::string(page->body.begin(), page->body.end()), shell::SPLASH_PAGE_HTML);
        // The rule is built from the same form and the schemes the backend registered, so the
        // classification matches what this app would accept as a local page.
        const brelt::channel::LocalPageRule rule{form, test->backend().schemes(), std::nullopt};
        EXPECT_EQ(brelt::channel::classify_page_url(brelt::url::Url::parse(address).value(), rule),
                  brelt::acl::OriginKind::Local);
    }
}

// A plain GET on the native splash address answers 200 with exactly the splash page's HTML.
TEST_F(ShellSetup, SplashSchemeServesThePage) {
    auto test = start(context());
    ASSERT_TRUE(test);
    const auto response =
        test->request("splash", brelt::channel::HttpRequest{"GET", "splash://index", {}, {}});
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(std::string(response->body.begin(), response->body.end()), shell::SPLASH_PAGE_HTML);
}

}  // namespace
