// Window builders: labels, copies of configuration entries, start addresses,
// scripts and the settings that reach the backend.
#include <gtest/gtest.h>

#include "brelt/page_address.h"
#include "harness.h"

namespace brelt {
namespace {

using headless::HeadlessOptions;
using testing::app_entry;
using testing::make_context;
using testing::start;

// An entry in which every field differs from an entry's default.
WindowEntry unusual_entry() {
    // Because every field differs from the default, any field that from_config fails to copy shows
    // up as an inequality when compared with ==.
    WindowEntry entry;
    entry.label = "kiosk";
    entry.create = false;
    entry.url = PageUrl::app("pages/start.html");
    entry.user_agent = "TestAgent/1.0";
    entry.drag_drop_enabled = false;
    entry.center = true;
    entry.x = 12.5;
    entry.y = 40.0;
    entry.width = 1200.0;
    entry.height = 800.0;
    entry.min_width = 300.0;
    entry.min_height = 200.0;
    entry.max_width = 1900.0;
    entry.max_height = 1000.0;
    entry.prevent_overflow = PreventOverflowMargin{4, 8};
    entry.resizable = false;
    entry.maximizable = false;
    entry.minimizable = false;
    entry.closable = false;
    entry.title = "Kiosk";
    entry.fullscreen = true;
    entry.focus = false;
    entry.focusable = false;
    entry.transparent = true;
    entry.maximized = true;
    entry.visible = false;
    entry.decorations = false;
    entry.always_on_bottom = true;
    entry.always_on_top = true;
    entry.visible_on_all_workspaces = true;
    entry.content_protected = true;
    entry.skip_taskbar = true;
    entry.window_classname = "kiosk-class";
    entry.theme = Theme::Dark;
    entry.title_bar_style = TitleBarStyle::Overlay;
    entry.traffic_light_position = Position{3, 4};
    entry.hidden_title = true;
    entry.accept_first_mouse = true;
    entry.tabbing_identifier = "tabs";
    entry.additional_browser_args = "--flag";
    entry.shadow = false;
    entry.window_effects = WindowEffects{{"blur"}, EffectState::Active, 2.0, Color{1, 2, 3, 4}};
    entry.incognito = true;
    entry.parent = "main";
    entry.zoom_hotkeys_enabled = true;
    entry.browser_extensions_enabled = true;
    entry.use_https_scheme = true;
    entry.devtools = false;
    entry.background_color = Color{9, 8, 7, 6};
    entry.background_throttling = BackgroundThrottling::Suspend;
    entry.javascript_disabled = true;
    entry.allow_link_preview = false;
    entry.disable_input_accessory_view = true;
    entry.data_directory = std::filesystem::path("/tmp/data");
    // Only the first three bytes are given; aggregate initialisation zeroes the rest.
    entry.data_store_identifier = std::array<std::uint8_t, 16>{1, 2, 3};
    entry.scroll_bar_style = ScrollBarStyle::FluentOverlay;
    return entry;
}

// Builds from the entry inside set-up, with extra steps on the builder.
std::unique_ptr<headless::TestApp> start_from_entry(const WindowEntry& entry,
                                                    std::function<void(WebviewWindowBuilder&)> adjust = {}) {
    // The window builder needs an AppHandle, so it is made inside the set-up hook. Any error
    // raised there is reported through setup_error rather than through start's result.
    Builder builder;
    // entry and adjust are captured by copy, so the hook owns what it uses.
    builder.setup([entry, adjust](const AppHandle& app) -> core::Result<void> {
        auto window = ZP_TRY(WebviewWindowBuilder::from_config(app, entry));
        // adjust runs after from_config and before build, so its setters override the values
        // copied from the entry.
        if (adjust) adjust(window);
        ZP_TRY(std::move(window).build());
        return core::success();
    });
    return start(std::move(builder));
}

TEST(WindowBuilder, FromConfigCopiesTheEntryFieldForField) {
    const WindowEntry entry = unusual_entry();
    auto test = start_from_entry(entry);
    ASSERT_TRUE(test);
    ASSERT_FALSE(test->setup_error()) << *test->setup_error();
    auto window = test->window("kiosk");
    ASSERT_TRUE(window);
    // The backend's recorded entry must equal the input field for field, title included.
    EXPECT_TRUE(window->spec.entry == entry);
    EXPECT_EQ(window->title, "Kiosk");
}

TEST(WindowBuilder, VisibleFalseAfterFromConfigChangesOnlyVisibility) {
    WindowEntry entry = unusual_entry();
    // visible is set to true first, so that the builder's visible(false) is the only difference
    // from the entry.
    entry.visible = true;
    auto test = start_from_entry(entry, [](WebviewWindowBuilder& builder) { builder.visible(false); });
    ASSERT_TRUE(test);
    ASSERT_FALSE(test->setup_error()) << *test->setup_error();
    auto window = test->window("kiosk");
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->visible);
    WindowEntry expected = entry;
    expected.visible = false;
    EXPECT_TRUE(window->spec.entry == expected);
    // Checked both in the recorded specification and through a live query on the window handle.
    auto handle = test->app().get_webview_window("kiosk");
    ASSERT_TRUE(handle);
    auto visible = handle->is_visible();
    ASSERT_TRUE(visible.ok()) << visible.error();
    EXPECT_FALSE(*visible);
}

TEST(WindowBuilder, ASecondWindowWithAUsedLabelIsRefused) {
    std::vector<std::string> errors;
    Builder builder;
    builder.setup([&errors](const AppHandle& app) -> core::Result<void> {
        ZP_TRY(WebviewWindowBuilder(app, "main", PageUrl::app("index.html")).build());
        // Through the settings builder...
        auto second = WebviewWindowBuilder(app, "main", PageUrl::app("other.html")).build();
        if (!second.ok()) errors.push_back(second.error());
        // ...and through a configuration entry.
        auto from_entry = WebviewWindowBuilder::from_config(app, app_entry("main"));
        if (!from_entry.ok()) errors.push_back(from_entry.error());
        return core::success();
    });
    auto test = start(std::move(builder));
    ASSERT_TRUE(test);
    ASSERT_FALSE(test->setup_error()) << *test->setup_error();
    ASSERT_EQ(errors.size(), 2U);
    // Each refusal names the label it collided with, in quotes.
    for (const std::string& error : errors) EXPECT_NE(error.find("\"main\""), std::string::npos) << error;
    EXPECT_EQ(test->live_labels(), std::vector<std::string>{"main"});
    // The surviving window is the first one, with the content origin for the backend's default
    // scheme form plus "/index.html".
    EXPECT_EQ(test->window("main")->spec.start_url,
              custom_scheme_origin(kContentScheme, headless::system_scheme_form(), false) + "/index.html");
}

TEST(WindowBuilder, ABuilderMadeBeforeTheFirstWindowExistsIsRefusedAtBuild) {
    core::Result<WebviewWindow> second = core::make_error("not built");
    Builder builder;
    builder.setup([&second](const AppHandle& app) -> core::Result<void> {
        // from_config succeeds because "main" is still free at this point; the label is checked
        // again at build, after the second builder has taken it.
        auto early = ZP_TRY(WebviewWindowBuilder::from_config(app, app_entry("main")));
        ZP_TRY(WebviewWindowBuilder(app, "main", PageUrl::app("index.html")).build());
        second = std::move(early).build();
        return core::success();
    });
    auto test = start(std::move(builder));
    ASSERT_TRUE(test);
    EXPECT_FALSE(second.ok());
    // Only the window built second exists.
    EXPECT_EQ(test->windows().size(), 1U);
}

TEST(WindowBuilder, ALabelIsFreeAgainOnceItsWindowIsClosed) {
    auto test = testing::start_with_windows({"splash", "main"});
    ASSERT_TRUE(test);
    ASSERT_TRUE(test->app().get_webview_window("splash")->close().ok());
    // Pumping lets the loop finish the close, and only then is the label released.
    test->pump();
    auto again = WebviewWindowBuilder(test->app(), "splash", PageUrl::app("index.html")).build();
    EXPECT_TRUE(again.ok()) << again.error();
}

TEST(WindowBuilder, SettersReachTheBackend) {
    Builder builder;
    builder.setup([](const AppHandle& app) -> core::Result<void> {
        WindowEntry start = app_entry("splash");
        // always_on_bottom starts true, but the later always_on_top(true) call leaves it false, as
        // the checks below require.
        start.always_on_bottom = true;
        auto window = ZP_TRY(WebviewWindowBuilder::from_config(app, start));
        window.inner_size(480, 360).center().resizable(false).decorations(false).always_on_top(true).shadow(
            true);
        ZP_TRY(std::move(window).build());
        return core::success();
    });
    auto test = start(std::move(builder));
    ASSERT_TRUE(test);
    auto window = test->window("splash");
    ASSERT_TRUE(window);
    const WindowEntry& entry = window->spec.entry;
    EXPECT_EQ(entry.width, 480);
    EXPECT_EQ(entry.height, 360);
    EXPECT_TRUE(entry.center);
    EXPECT_FALSE(entry.resizable);
    EXPECT_FALSE(entry.decorations);
    EXPECT_TRUE(entry.always_on_top);
    EXPECT_FALSE(entry.always_on_bottom);
    EXPECT_TRUE(entry.shadow);
    // A window with no title of its own gets the framework's default.
    EXPECT_EQ(window->title, kDefaultWindowTitle);

    auto handle = test->app().get_webview_window("splash");
    ASSERT_TRUE(handle);
    EXPECT_FALSE(*handle->is_resizable());
    EXPECT_FALSE(*handle->is_decorated());
    EXPECT_EQ(*handle->title(), kDefaultWindowTitle);
    const PhysicalSize size = *handle->inner_size();
    EXPECT_EQ(size.width, 480U);
    EXPECT_EQ(size.height, 360U);
    const PhysicalPosition position = *handle->inner_position();
    // center() puts the left edge at half the space left on the headless screen, (kScreenWidth −
    // 480) / 2.
    EXPECT_EQ(position.x, static_cast<std::int32_t>((headless::kScreenWidth - 480) / 2));
}

TEST(WindowBuilder, ChannelScriptsComeFirstThenTheInitialisationScriptsInOrder) {
    AppContext context = make_context();
    // The global script is supplied through the app context, not the window builder.
    context.global_scripts = std::vector<std::string>{"/* global */"};
    Builder builder;
    builder.setup([](const AppHandle& app) -> core::Result<void> {
        WebviewWindowBuilder window(app, "main", PageUrl::app("index.html"));
        window.initialization_script("/* first */").initialization_script("/* second */");
        ZP_TRY(std::move(window).build());
        return core::success();
    });
    auto test = start(std::move(builder), std::move(context));
    ASSERT_TRUE(test);
    auto window = test->window("main");
    ASSERT_TRUE(window);
    // Expected order: the channel's page scripts for this webview, then the global script, then
    // the initialisation scripts in the order they were added.
    std::vector<std::string> expected = test->app().page_scripts(channel::WebviewRef{"main", "main"});
    expected.insert(expected.end(), {"/* global */", "/* first */", "/* second */"});
    EXPECT_EQ(window->spec.scripts, expected);
}

TEST(WindowBuilder, AMenuBelongsToItsWindowOnly) {
    Builder builder;
    builder.setup([](const AppHandle& app) -> core::Result<void> {
        auto submenu =
            ZP_TRY(make_submenu(app, "View", true, {MenuItem{"toggle", "Toggle", true, std::nullopt}}));
        auto menu = ZP_TRY(make_menu(app, {submenu}));
        ZP_TRY(WebviewWindowBuilder(app, "splash", PageUrl::app("index.html")).build());
        WebviewWindowBuilder main(app, "main", PageUrl::app("index.html"));
        main.menu(menu);
        ZP_TRY(std::move(main).build());
        return core::success();
    });
    auto test = start(std::move(builder));
    ASSERT_TRUE(test);
    ASSERT_TRUE(test->window("main")->spec.menu);
    EXPECT_EQ(test->window("main")->spec.menu->submenus.at(0).items.at(0).id, "toggle");
    // The menu was attached only to "main", so "splash" has none.
    EXPECT_FALSE(test->window("splash")->spec.menu);
}

TEST(WindowBuilder, WindowsMarkedForCreationExistBeforeTheSetupHookRuns) {
    std::vector<std::string> seen;
    Builder builder;
    builder.setup([&seen](const AppHandle& app) -> core::Result<void> {
        for (const char* label : {"auto", "manual"}) {
            if (app.get_webview_window(label)) seen.emplace_back(label);
        }
        return core::success();
    });
    auto test =
        start(std::move(builder), make_context({app_entry("auto", true), app_entry("manual", false)}));
    ASSERT_TRUE(test);
    EXPECT_EQ(seen, std::vector<std::string>{"auto"});
    EXPECT_EQ(test->live_labels(), std::vector<std::string>{"auto"});
}

struct AddressCase {
    const char* name;
    PageUrl page;
    channel::SchemeForm form;
    bool https;
    const char* expected;
};

// Both helpers dereference the parse result, so each address they are given must parse.
PageUrl custom(std::string_view address) {
    return PageUrl::custom_protocol(*url::Url::parse(address));
}
PageUrl external(std::string_view address) {
    return PageUrl::external(*url::Url::parse(address));
}

TEST(WindowBuilder, StartAddressesFollowTheBackendsSchemeForm) {
    // An app page uses the content scheme directly under the native form, or becomes a
    // "brelt.localhost" host under the host form. A custom scheme moves into the host the same
    // way. The https flag changes only the host form, and an external address passes through
    // unchanged.
    const AddressCase cases[] = {
        {"app page, native", PageUrl::app("index.html"), channel::SchemeForm::Native, false,
         "brelt://localhost/index.html"},
        {"app page, host form", PageUrl::app("index.html"), channel::SchemeForm::HttpHost, false,
         "http://brelt.localhost/index.html"},
        {"app page, host form over https", PageUrl::app("/a/b.html"), channel::SchemeForm::HttpHost, true,
         "https://brelt.localhost/a/b.html"},
        {"custom scheme, native", custom("splash://index"), channel::SchemeForm::Native, false,
         "splash://index"},
        {"custom scheme, host form", custom("splash://index"), channel::SchemeForm::HttpHost, false,
         "http://splash.localhost/index"},
        {"custom scheme, host form over https", custom("splash://index"), channel::SchemeForm::HttpHost, true,
         "https://splash.localhost/index"},
        {"external, any form", external("https://example.com/start?x=1"), channel::SchemeForm::HttpHost, true,
         "https://example.com/start?x=1"},
    };
    for (const AddressCase& item : cases) {
        SCOPED_TRACE(item.name);
        WindowEntry entry = app_entry("w");
        entry.url = item.page;
        entry.use_https_scheme = item.https;
        Builder builder;
        builder.setup([entry](const AppHandle& app) -> core::Result<void> {
            auto window = ZP_TRY(WebviewWindowBuilder::from_config(app, entry));
            ZP_TRY(std::move(window).build());
            return core::success();
        });
        HeadlessOptions options;
        // The scheme form belongs to the headless backend, so it is set through the options rather
        // than the entry.
        options.scheme_form = item.form;
        auto test = start(std::move(builder), make_context(), options);
        ASSERT_TRUE(test);
        ASSERT_FALSE(test->setup_error()) << *test->setup_error();
        EXPECT_EQ(test->window("w")->spec.start_url, item.expected);
    }
}

TEST(WindowBuilder, ABuildFromAnotherThreadIsCarriedOutByTheLoop) {
    auto test = testing::start_with_windows({});
    ASSERT_TRUE(test);
    std::optional<core::Result<WebviewWindow>> built;
    std::thread other([&] {
        // build is called on another thread, while the window itself is created by the loop pumped
        // below.
        built.emplace(WebviewWindowBuilder(test->app(), "late", PageUrl::app("index.html")).build());
    });
    // Nothing is created until the loop runs.
    EXPECT_TRUE(test->pump_until([&] { return !test->live_labels().empty(); }));
    // The thread is joined before built is read, so its write to built is complete by then.
    other.join();
    ASSERT_TRUE(built && built->ok());
    EXPECT_EQ((*built)->label(), "late");
}

}  // namespace
}  // namespace brelt

namespace brelt {
namespace {

TEST(PageAddress, AppPagesResolveAgainstTheFrontEndUrlWhenTheConfigurationHasOne) {
    AppConfig config;
    // With a URL as the front end, "pages/start.html" is resolved against "/app/" and keeps its
    // host and port.
    config.build.frontend_dist = FrontendDist(*url::Url::parse("http://localhost:18765/app/"));
    auto address =
        resolve_page_address(PageUrl::app("pages/start.html"), config, channel::SchemeForm::Native, false);
    ASSERT_TRUE(address.ok()) << address.error();
    EXPECT_EQ(*address, "http://localhost:18765/app/pages/start.html");
    // A folder as the front end: the framework's own content origin.
    config.build.frontend_dist = FrontendDist(std::filesystem::path("dist"));
    EXPECT_EQ(*resolve_page_address(PageUrl::app("index.html"), config, channel::SchemeForm::Native, false),
              "brelt://localhost/index.html");
}

}  // namespace
}  // namespace brelt
