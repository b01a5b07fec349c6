// The framework on the real WebKitGTK backend, in this process: page scripts
// in every frame, the command channel over both transports, custom schemes
// answered from other threads, the navigation hook, refused new windows, and
// window settings as the X server and the window manager see them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "brelt/app.h"
#include "brelt/backend.h"
#include "brelt/channel/command.h"
#include "tests/support/e2e_ceiling.h"
#include "tests/support/e2e_reports.h"
#include "tests/support/e2e_x11.h"

namespace brelt {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Exit code that the timer in run_app passes to app.exit once the ceiling elapses, so a hung test
// returns 99 and its EXPECT_EQ(code, 0) fails instead of blocking.
constexpr int kTimedOut = 99;
// Exit code used by run_app when the ready callback reports that a set-up hook failed.
constexpr int kSetupFailed = 98;

// The channel's "report" command: keeps the page's payload with where it came
// from ("webview", and "url", the page's origin as the channel names it) and
// answers true.
InvokeHandler report_command(zp_test::E2eReports& reports) {
    // Any command other than "report" makes the handler return false, so it declines the call and
    // answers nothing.
    return [&reports](channel::CommandCall& call) {
        if (call.cmd != "report") return false;
        // The body may hold something other than JSON; get_if then yields null, and the report
        // stores a null payload.
        const Json* payload = std::get_if<Json>(&call.body);
        // An object payload is kept as it is. Any other JSON value, or a non-JSON body as null, is
        // wrapped under "payload". For example, invoke('report', 5) is stored as {"payload": 5,
        // "webview": ..., "url": ...}.
        Json report = payload != nullptr && payload->is_object()
                          ? *payload
                          : Json{{"payload", payload ? *payload : Json()}};
        // These two keys are set after the copy, so they overwrite any keys of the same names that
        // the page sent.
        report["webview"] = call.webview.webview_label;
        report["url"] = call.url.href();
        reports.add(std::move(report));
        // Resolves the page's promise with the JSON text true; the message port test checks that
        // this answer comes back as true.
        call.resolve_json("true");
        return true;
    };
}

// The page's address in the first report that matches pattern, if one has come.
std::optional<std::string> url_of(const zp_test::E2eReports& reports, const Json& pattern) {
    // Only the first matching report counts. The "" default applies only when a report has no
    // "url" key, and report_command always adds one.
    const auto report = reports.find(pattern);
    if (!report) return std::nullopt;
    return report->value("url", "");
}

// The harness, at the end of the file.
std::vector<std::uint8_t> bytes(std::string_view text);
// The pages as the content protocol's assets, by path.
AppContext context_with_pages(std::map<std::string, std::string> pages);
// A page script that reports payload (a script expression) through the channel.
std::string report(std::string_view payload);
// Runs the application on the WebKitGTK backend until it exits. driver runs
// on a thread of its own once set-up is done; when it returns, the
// application exits with 0. Returns the exit code.
int run_app(Builder builder, AppContext context, std::function<void(const AppHandle&)> driver,
            std::chrono::milliseconds timeout = zp_test::kE2eCeiling);
core::Result<WebviewWindow> build_page_window(const AppHandle& app, std::string label, std::string page,
                                              std::function<void(WebviewWindowBuilder&)> adjust = {});
// A set-up hook that builds that window.
SetupHook build_in_setup(std::string label, std::string page,
                         std::function<void(WebviewWindowBuilder&)> adjust = {});

// The initialization script sets __probe, and each document's own script reads it. A report with
// init "init:/frame.html" shows that the script also ran inside the iframe, before that frame's
// own script.
TEST(FrameworkOnWebKit, PageScriptsRunInEveryFrameBeforeThePagesOwn) {
    zp_test::E2eReports reports;
    // The probe captures the pathname of the document it runs in, so each frame's value names that
    // frame.
    const std::string probe = "window.__probe = 'init:' + location.pathname;";
    const std::string payload =
        "{frame: location.pathname, init: window.__probe || null, brelt: window.isBrelt === true}";
    AppContext context = context_with_pages({
        {"index.html",
         "<!doctype html><iframe src='frame.html'></iframe><script>" + report(payload) + "</script>"},
        {"frame.html", "<!doctype html><p>child</p><script>" + report(payload) + "</script>"},
    });
    Builder builder;
    builder.invoke_handler(report_command(reports));
    builder.setup(build_in_setup("main", "index.html",
                                 [&](WebviewWindowBuilder& window) { window.initialization_script(probe); }));
    // The driver returns only after both frames have reported, or after each wait gives up;
    // run_app then exits the application with 0.
    const int code = run_app(std::move(builder), std::move(context), [&](const AppHandle&) {
        EXPECT_TRUE(reports.wait_for({{"frame", "/index.html"}}));
        EXPECT_TRUE(reports.wait_for({{"frame", "/frame.html"}}));
    });
    EXPECT_EQ(code, 0);
    // The loop has stopped by now, but the reports gathered during the run can still be read.
    for (const char* frame : {"/index.html", "/frame.html"}) {
        SCOPED_TRACE(frame);
        auto seen = reports.find({{"frame", frame}});
        ASSERT_TRUE(seen);
        EXPECT_EQ((*seen)["init"], std::string("init:") + frame);
        EXPECT_EQ((*seen)["brelt"], true);
    }
}

// The scheme handler returns at once and answers later from a thread of its own, 100 ms on,
// through its copy of the responder.
TEST(FrameworkOnWebKit, ASchemeAnsweredFromAnotherThreadReachesThePage) {
    zp_test::E2eReports reports;
    // Threads started inside the scheme handler are kept here. They are joined only after run_app
    // returns, so each one finishes before the vectors it touches go out of scope.
    std::vector<std::thread> answerers;
    std::mutex answerers_mutex;
    std::vector<std::string> methods;
    Builder builder;
    builder.invoke_handler(report_command(reports));
    builder.register_asynchronous_uri_scheme_protocol(
        "probe",
        [&](const AppHandle&, const channel::HttpRequest& request, channel::HttpResponder responder) {
            // Records each request the scheme receives; the first one must be the window's GET of
            // the page address.
            methods.push_back(request.method + " " + request.uri);
            std::lock_guard lock(answerers_mutex);
            // The responder is captured by value, and the lambda is mutable because it calls
            // respond on that captured copy.
            answerers.emplace_back([responder]() mutable {
                // The delay makes the answer arrive well after the handler has returned, so the
                // page is served from another thread.
                std::this_thread::sleep_for(100ms);
                channel::HttpResponse response;
                response.headers.set("Content-Type", "text/html; charset=utf-8");
                response.body = bytes("<!doctype html><script>" +
                                      report("{page: 'probe', from: location.href}") + "</script>");
                responder.respond(std::move(response));
            });
        });
    builder.setup([](const AppHandle& app) -> core::Result<void> {
        // ZP_TRY returns the error from the hook, and run_app then ends the run with kSetupFailed.
        auto address = ZP_TRY(url::Url::parse("probe://localhost/page"));
        ZP_TRY(WebviewWindowBuilder(app, "main", PageUrl::custom_protocol(address)).build());
        return core::success();
    });
    const int code = run_app(std::move(builder), AppContext{}, [&](const AppHandle&) {
        EXPECT_TRUE(reports.wait_for({{"page", "probe"}}));
    });
    EXPECT_EQ(code, 0);
    for (auto& thread : answerers) thread.join();
    ASSERT_FALSE(methods.empty());
    EXPECT_EQ(methods.front(), "GET probe://localhost/page");
    EXPECT_EQ(url_of(reports, {{"page", "probe"}}), "probe://localhost");
}

// The page reports "start" and then tries to move to forbidden.html after 300 ms. The hook refuses
// that move, so the same page is still there to report "still-here" after 2000 ms.
TEST(FrameworkOnWebKit, TheNavigationHookDecidesTopLevelNavigationsOnly) {
    zp_test::E2eReports reports;
    std::mutex seen_mutex;
    std::vector<std::string> seen;
    AppContext context = context_with_pages({
        {"index.html", "<!doctype html><iframe src='framed.html'></iframe><script>" +
                           report("{phase: 'start'}") +
                           " setTimeout(() => { location.href = 'forbidden.html'; }, 300);"
                           " setTimeout(() => {" +
                           report("{phase: 'still-here'}") + "}, 2000);</script>"},
        {"framed.html", "<!doctype html><script>" + report("{phase: 'framed'}") + "</script>"},
        {"forbidden.html", "<!doctype html><script>" + report("{phase: 'forbidden'}") + "</script>"},
    });
    Builder builder;
    builder.invoke_handler(report_command(reports));
    builder.setup(build_in_setup("main", "index.html", [&](WebviewWindowBuilder& window) {
        // The hook is consulted for the initial load of index.html as well as for the scripted
        // move. Returning false only for /forbidden.html cancels that one navigation.
        window.on_navigation([&](const url::Url& url) {
            std::lock_guard lock(seen_mutex);
            seen.push_back(url.href());
            return url.path() != "/forbidden.html";
        });
    }));
    const int code = run_app(std::move(builder), std::move(context), [&](const AppHandle&) {
        EXPECT_TRUE(reports.wait_for({{"phase", "still-here"}}));
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(reports.find({{"phase", "forbidden"}}));
    // A child frame's navigation is not the hook's to decide.
    EXPECT_TRUE(reports.find({{"phase", "framed"}}));
    std::lock_guard lock(seen_mutex);
    // Exactly two entries are expected: framed.html loaded (its report was seen) but never reached
    // the hook.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"brelt://localhost/index.html", "brelt://localhost/forbidden.html"}));
}

// The page tries both window.open and a click on a target=_blank link. It then reports whether
// open returned a window object.
TEST(FrameworkOnWebKit, NewWindowsAreRefused) {
    zp_test::E2eReports reports;
    AppContext context = context_with_pages({
        {"index.html",
         "<!doctype html><a id=a target=_blank href='other.html'>x</a><script>"
         "const opened = window.open('other.html');"
         "document.getElementById('a').click();" +
             report("{phase: 'tried', opened: opened !== null}") + "</script>"},
        {"other.html", "<!doctype html><script>" + report("{phase: 'other'}") + "</script>"},
    });
    Builder builder;
    builder.invoke_handler(report_command(reports));
    builder.setup(build_in_setup("main", "index.html"));
    const int code = run_app(std::move(builder), std::move(context), [&](const AppHandle&) {
        EXPECT_TRUE(reports.wait_for({{"phase", "tried"}}));
        // This wait is expected to time out: for 1500 ms no page other.html may report.
        EXPECT_FALSE(reports.wait_for({{"phase", "other"}}, 1500ms));
        auto x = zp_test::XSession::open();
        ASSERT_TRUE(x.ok()) << x.error();
        // Counts the X windows of this process. Exactly one means that neither attempt produced a
        // second window.
        EXPECT_EQ((*x)->find_by_pid(getpid()).size(), 1U);
    });
    EXPECT_EQ(code, 0);
}

// connect-src 'none' stops the page from fetching the "ipc" scheme, so both invokes must travel
// over the message port. The second invoke is sent only after the first resolves, and it carries
// that answer.
TEST(FrameworkOnWebKit, TheMessagePortCarriesCallsWhenThePolicyBlocksTheScheme) {
    zp_test::E2eReports reports;
    AppContext context = context_with_pages({
        {"index.html",
         "<!doctype html><script>"
         "window.__BRELT_INTERNALS__.invoke('report', {phase: 'first'})"
         ".then((answer) => window.__BRELT_INTERNALS__.invoke('report', {phase: 'answered', answer}));"
         "</script>"},
    });
    // The content protocol sends this policy: no fetch to the "ipc" scheme.
    context.config.app.security.csp = "default-src 'self' 'unsafe-inline'; connect-src 'none'";
    Builder builder;
    builder.invoke_handler(report_command(reports));
    builder.setup(build_in_setup("main", "index.html"));
    const int code = run_app(std::move(builder), std::move(context), [&](const AppHandle&) {
        EXPECT_TRUE(reports.wait_for({{"phase", "answered"}}));
    });
    EXPECT_EQ(code, 0);
    auto answered = reports.find({{"phase", "answered"}});
    ASSERT_TRUE(answered);
    EXPECT_EQ((*answered)["answer"], true);
    // The web process names the posting document by its origin.
    EXPECT_EQ(url_of(reports, {{"phase", "first"}}), "brelt://localhost");
}

// eval is called from the driver thread, not from the loop's thread. The "top" field shows that
// the script ran in the main frame.
TEST(FrameworkOnWebKit, EvalRunsInTheMainFrameFromAnyThread) {
    zp_test::E2eReports reports;
    AppContext context = context_with_pages(
        {{"index.html", "<!doctype html><script>" + report("{phase: 'ready'}") + "</script>"}});
    Builder builder;
    builder.invoke_handler(report_command(reports));
    builder.setup(build_in_setup("main", "index.html"));
    const int code = run_app(std::move(builder), std::move(context), [&](const AppHandle& app) {
        // An ASSERT failure here returns only from the driver. The test is still marked failed,
        // and the application still exits with 0.
        ASSERT_TRUE(reports.wait_for({{"phase", "ready"}}));
        auto main = app.get_webview_window("main");
        ASSERT_TRUE(main);
        EXPECT_TRUE(main->eval(report("{phase: 'evaluated', top: window === window.top}")).ok());
        EXPECT_TRUE(reports.wait_for({{"phase", "evaluated"}}));
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ((*reports.find({{"phase", "evaluated"}}))["top"], true);
}

// Allows for a few pixels of placement by the window manager: near(641, 640) is true, near(643,
// 640) is false.
bool near(int value, int expected, int tolerance = 2) {
    return std::abs(value - expected) <= tolerance;
}

TEST(FrameworkOnWebKit, WindowSettingsAsTheWindowManagerSeesThem) {
    zp_test::E2eReports reports;
    AppContext context =
        context_with_pages({{"index.html", "<!doctype html><body style='background:#00ff00'>"}});
    Builder builder;
    builder.setup([](const AppHandle& app) -> core::Result<void> {
        // No title is set, so the splash carries the framework's default title, "Brelt", by which
        // it is found below.
        ZP_TRY(build_page_window(app, "splash", "index.html", [](WebviewWindowBuilder& window) {
            window.inner_size(480, 360).center().resizable(false).decorations(false).always_on_top(true);
        }));
        WindowEntry entry;
        entry.label = "main";
        entry.title = "Main Window";
        entry.fullscreen = true;
        entry.width = 1200;
        entry.height = 800;
        entry.decorations = false;
        // visible(false) is applied after from_config, so the main window is built hidden,
        // whatever the entry would give.
        auto main = ZP_TRY(WebviewWindowBuilder::from_config(app, entry));
        main.visible(false);
        ZP_TRY(std::move(main).build());
        return core::success();
    });
    const int code = run_app(std::move(builder), std::move(context), [&](const AppHandle& app) {
        auto session = zp_test::XSession::open();
        ASSERT_TRUE(session.ok()) << session.error();
        zp_test::XSession& x = **session;
        // The screen size is needed for both the centring check and the expected full-screen size.
        const int width = x.screen_width();
        const int height = x.screen_height();

        // The splash: the framework's default title, 480 by 360, centred,
        // undecorated, above the others.
        auto splash = x.wait_for_window(
            [](const zp_test::XWindowInfo& info) { return info.title == "Brelt" && info.viewable; },
            zp_test::kE2eCeiling);
        ASSERT_TRUE(splash);
        // The width and the "above" state can both arrive after the window is mapped, so they are
        // waited for rather than read once.
        EXPECT_TRUE(x.wait_until(
            splash->id, [&](const zp_test::XWindowInfo& info) { return info.width == 480 && info.above; },
            zp_test::kE2eCeiling));
        // Reads the window again, because the copy returned by wait_for_window predates the wait.
        splash = x.info(splash->id);
        EXPECT_EQ(splash->height, 360);
        EXPECT_TRUE(splash->undecorated);
        // Centred means an offset of half the spare room. On a 1920 by 1080 screen that is x 720
        // and y 360, within two pixels.
        EXPECT_TRUE(near(splash->x, (width - 480) / 2) && near(splash->y, (height - 360) / 2))
            << splash->x << "," << splash->y;
        // Its page is drawn: the green body fills the window.
        ASSERT_TRUE(x.wait_until(
            splash->id,
            [&](const zp_test::XWindowInfo& info) {
                // A new screenshot is taken on each poll. Every one of the 10,000 pixels in a 100
                // by 100 square, 10 px in from the window's corner, must be pure green.
                auto shot = x.screenshot();
                return shot.ok() && shot->count({0, 255, 0}, info.x + 10, info.y + 10, 100, 100) == 100 * 100;
            },
            zp_test::kE2eCeiling));

        // The main window exists hidden until shown; then full screen.
        auto main = app.get_webview_window("main");
        ASSERT_TRUE(main);
        EXPECT_FALSE(*main->is_visible());
        // Hidden means either that no window with this title exists or that the one found is not
        // viewable.
        EXPECT_FALSE(x.find_by_title("Main Window").has_value() && x.find_by_title("Main Window")->viewable);
        ASSERT_TRUE(main->show().ok());
        auto shown = x.wait_for_window(
            [](const zp_test::XWindowInfo& info) { return info.title == "Main Window" && info.viewable; },
            zp_test::kE2eCeiling);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(x.wait_until(
            shown->id,
            [&](const zp_test::XWindowInfo& info) {
                // Full screen is accepted only once the window has the state and also exactly the
                // screen's size.
                return info.fullscreen && info.width == width && info.height == height;
            },
            zp_test::kE2eCeiling));
        EXPECT_TRUE(*main->is_fullscreen());

        // Focus moves to the main window.
        ASSERT_TRUE(main->set_focus().ok());
        // Focus has no wait helper, so the active window is polled every 50 ms until it matches or
        // the ceiling passes.
        const auto deadline = std::chrono::steady_clock::now() + zp_test::kE2eCeiling;
        while (x.active_window() != shown->id && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(x.active_window(), shown->id);

        // Leaving full screen restores the entry's size.
        ASSERT_TRUE(main->set_fullscreen(false).ok());
        EXPECT_TRUE(x.wait_until(
            shown->id,
            [](const zp_test::XWindowInfo& info) {
                // After full screen ends, the window must go back to the entry's 1200 by 800.
                return !info.fullscreen && info.width == 1200 && info.height == 800;
            },
            zp_test::kE2eCeiling));
        EXPECT_FALSE(*main->is_fullscreen());

        // Closing is carried out by the loop; the window leaves the display.
        auto splash_handle = app.get_webview_window("splash");
        // Once the window has left the display, the application no longer returns a handle for
        // "splash".
        ASSERT_TRUE(splash_handle && splash_handle->close().ok());
        EXPECT_TRUE(x.wait_until_gone(splash->id, zp_test::kE2eCeiling));
        EXPECT_FALSE(app.get_webview_window("splash"));
    });
    EXPECT_EQ(code, 0);
}

TEST(FrameworkOnWebKit, AMenuAcceleratorSendsTheMenuEvent) {
    std::mutex heard_mutex;
    std::vector<std::string> heard;
    AppContext context = context_with_pages({{"index.html", "<!doctype html><p>menu</p>"}});
    Builder builder;
    builder.on_menu_event([&](const AppHandle&, const MenuEvent& event) {
        std::lock_guard lock(heard_mutex);
        heard.push_back(event.id);
    });
    builder.setup([](const AppHandle& app) -> core::Result<void> {
        auto view =
            ZP_TRY(make_submenu(app, "View", true, {MenuItem{"reload", "Reload", true, "CmdOrCtrl+R"}}));
        auto menu = ZP_TRY(make_menu(app, {view}));
        WindowEntry entry;
        entry.label = "main";
        entry.title = "Menu Window";
        auto window = ZP_TRY(WebviewWindowBuilder::from_config(app, entry));
        window.menu(menu);
        ZP_TRY(std::move(window).build());
        return core::success();
    });
    const int code = run_app(std::move(builder), std::move(context), [&](const AppHandle& app) {
        auto session = zp_test::XSession::open();
        ASSERT_TRUE(session.ok()) << session.error();
        zp_test::XSession& x = **session;
        auto window = x.wait_for_window(
            [](const zp_test::XWindowInfo& info) { return info.title == "Menu Window" && info.viewable; },
            zp_test::kE2eCeiling);
        ASSERT_TRUE(window);
        // The key press is delivered to the active window, so the test waits until the menu window
        // really has focus before sending it.
        ASSERT_TRUE(app.get_webview_window("main")->set_focus().ok());
        ASSERT_TRUE(x.wait_until(
            window->id, [&](const zp_test::XWindowInfo&) { return x.active_window() == window->id; },
            zp_test::kE2eCeiling));
        ASSERT_TRUE(x.key("ctrl+r").ok());
        const auto deadline = std::chrono::steady_clock::now() + zp_test::kE2eCeiling;
        // The lock is held only for the check and is released before each 50 ms sleep, so the menu
        // event handler can append to heard.
        for (;;) {
            {
                std::lock_guard lock(heard_mutex);
                if (!heard.empty() || std::chrono::steady_clock::now() >= deadline) break;
            }
            std::this_thread::sleep_for(50ms);
        }
    });
    EXPECT_EQ(code, 0);
    std::lock_guard lock(heard_mutex);
    // Exactly one event is expected: a single press must not report the item twice.
    EXPECT_EQ(heard, std::vector<std::string>{"reload"});
}

// Copies the characters one per byte, with no terminator.
std::vector<std::uint8_t> bytes(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

AppContext context_with_pages(std::map<std::string, std::string> pages) {
    AppContext context;
    context.config.identifier = "com.example.framework-e2e";
    for (auto& [path, html] : pages) context.assets.assets[path] = bytes(html);
    return context;
}

// The payload is inserted as a script expression, not a quoted string. report("{phase: 'x'}")
// becomes "window.__BRELT_INTERNALS__.invoke('report', {phase: 'x'});".
std::string report(std::string_view payload) {
    return "window.__BRELT_INTERNALS__.invoke('report', " + std::string(payload) + ");";
}

int run_app(Builder builder, AppContext context, std::function<void(const AppHandle&)> driver,
            std::chrono::milliseconds timeout) {
    // The build consumes both the builder and the context, so each test passes freshly made ones.
    auto built = std::move(builder).build_on(make_default_backend(), std::move(context));
    if (!built.ok()) {
        ADD_FAILURE() << built.error();
        // Returns -1 rather than 0, so the caller's EXPECT_EQ(code, 0) also fails.
        return -1;
    }
    const AppHandle app = *built;
    // The timer fires whether or not the driver has finished. The driver thread is still joined
    // below, and its own exit(0) comes after the first exit code.
    app.runtime().spawn_after(timeout, [app] { app.exit(kTimedOut); });
    std::thread driving;
    // The ready callback reports the result of set-up. The driver starts only on success, so a
    // failed hook never runs the driver.
    const int code = app.run_until_exit([&](const core::Result<void>& ready) {
        if (!ready.ok()) {
            ADD_FAILURE() << ready.error();
            app.exit(kSetupFailed);
            return;
        }
        // The driver and app are captured by value, because this thread outlives the callback that
        // creates it.
        driving = std::thread([driver, app] {
            driver(app);
            app.exit(0);
        });
    });
    // The thread is not joinable if set-up failed or the callback never ran.
    if (driving.joinable()) driving.join();
    return code;
}

core::Result<WebviewWindow> build_page_window(const AppHandle& app, std::string label, std::string page,
                                              std::function<void(WebviewWindowBuilder&)> adjust) {
    // PageUrl::app takes the page as a path among the context's assets.
    WebviewWindowBuilder builder(app, std::move(label), PageUrl::app(std::move(page)));
    // An empty adjust function leaves the builder as it is.
    if (adjust) adjust(builder);
    return std::move(builder).build();
}

SetupHook build_in_setup(std::string label, std::string page,
                         std::function<void(WebviewWindowBuilder&)> adjust) {
    // The strings and function are captured by value, because the hook runs later, after
    // build_in_setup has returned.
    return [label, page, adjust](const AppHandle& app) -> core::Result<void> {
        // Only an error is passed on; the window built here is discarded.
        ZP_TRY(build_page_window(app, label, page, adjust));
        return core::success();
    };
}

}  // namespace
}  // namespace brelt
