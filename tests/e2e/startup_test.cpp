// The client's start-up as the operator and the kiosk page meet it: the debug
// log of the boot and set-up steps and the heartbeat, the browser-arguments
// variable, the splash window and then the main window, the "Ver" menu that
// toggles full screen, the bridge globals in every frame, and the navigation
// rule of the main window.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/bridge.h"
#include "tests/support/e2e_ceiling.h"
#include "tests/support/e2e_client.h"
#include "tests/support/e2e_site.h"
#include "tests/support/e2e_x11.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using zp_test::E2eClient;
using zp_test::E2eClientOptions;
using zp_test::E2eResponse;
using zp_test::Rgb;
using zp_test::Screenshot;
using zp_test::XWindowInfo;

constexpr const char* kBrowserVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
constexpr const char* kMainTitle = "Zelpo Parvel";
constexpr Rgb kPageColour{0x12, 0x34, 0x56};
constexpr Rgb kIconYellow{240, 255, 61};
constexpr Rgb kBlack{0, 0, 0};

const std::string kPort = std::to_string(ZP_E2E_KIOSK_PORT);
// The kiosk origin and the same server under the numeric loopback address,
// which is another origin (and a host the navigation rule refuses).
const std::string kKiosk = "http://localhost:" + kPort;
const std::string kNumericLoopback = "http://127.0.0.1:" + kPort;

class StartupTest : public testing::Test {
protected:
    void SetUp() override {
        auto session = zp_test::XSession::open();
        ASSERT_TRUE(session.ok()) << session.error();
        x_ = std::move(session).value();
    }

    // Serves pages (HTML, or a script by its ".js" name) on the kiosk port, in
    // place of what was served before.
    void serve(const std::map<std::string, std::string>& pages);
    // Starts the client, in place of the one started before.
    void launch(E2eClientOptions options = {ZP_E2E_CLIENT, {}, {}, {}});
    std::optional<XWindowInfo> visible_main_window();
    bool full_screen(const XWindowInfo& info) const;
    // Waits for the main window after the splash-closer, full screen.
    std::optional<XWindowInfo> wait_for_main_window();
    zp_test::E2eReports& reports() { return site_->reports(); }

    std::unique_ptr<zp_test::XSession> x_;
    std::unique_ptr<zp_test::E2eSite> site_;
    std::unique_ptr<E2eClient> client_;
};

// The fixture's and the log's helpers, at the end of the file.
// One debug-log line with its time stamp.
struct Stamped {
    std::uint64_t millis = 0;
    std::string text;
};
std::vector<Stamped> stamped_messages(const E2eClient& client);
std::size_t count_messages(const E2eClient& client, std::string_view text);

// A plain page in the kiosk colour, so that the window's own parts (its menu
// bar) stand out on screenshots.
const std::string kPlainPage = "<!doctype html><body style=\"background:#123456\"></body>";

// ---------------------------------------------------------------------------
// Start-up: the log, the splash window, the main window.

// A matcher of one start-up line: the exact text or, for the lines whose
// wording is the client's own, a part of it.
struct ExpectedLine {
    std::string text;
    bool exact = true;
    bool matches(const std::string& message) const {
        return exact ? message == text : message.find(text) != std::string::npos;
    }
};

TEST_F(StartupTest, BootsWithTheSplashThenShowsTheMainWindowAndLogsEveryStep) {
    serve({{"/", kPlainPage}});
    const std::string old_marker = "a line left by an earlier run";
    launch({ZP_E2E_CLIENT,
            {},
            {},
            {kBrowserVariable},
            {{"zelpo-parvel-debug.log", "[1] " + old_marker + "\n[2] heartbeat #77\n"}}});
    E2eClient& app = *client_;

    // The splash: 480 by 360, undecorated, centred, kept above the others.
    auto splash = x_->wait_for_window(
        [&](const XWindowInfo& info) { return info.pid == app.pid() && info.viewable && info.width == 480; },
        zp_test::kE2eCeiling);
    ASSERT_TRUE(splash) << app.output();
    EXPECT_EQ(splash->height, 360);
    EXPECT_TRUE(splash->undecorated);
    EXPECT_NEAR(splash->x, (x_->screen_width() - 480) / 2, 1);
    EXPECT_NEAR(splash->y, (x_->screen_height() - 360) / 2, 1);
    EXPECT_TRUE(x_->wait_until(
        splash->id, [](const XWindowInfo& info) { return info.above; }, zp_test::kE2eCeiling));

    // Until the splash-closer asks the splash to close, the main window is not
    // on screen. (The screen is read before the log, so a sample taken while
    // the log still lacks the closer's line was taken before it ran.)
    const auto splash_left = [&] { return app.message_index("splash-closer: closing splash").has_value(); };
    const int left = splash->x;
    const int top = splash->y;
    std::size_t most_yellow = 0;
    const auto icon_showing = [&](const Screenshot& shot) {
        const std::size_t yellow = shot.count(kIconYellow, left + 140, top + 40, 200, 180, 24);
        most_yellow = std::max(most_yellow, yellow);
        return yellow > 2000;
    };
    std::optional<Screenshot> splash_shot;
    int samples = 0;
    const auto deadline = std::chrono::steady_clock::now() + zp_test::kE2eCeiling;
    while (true) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the splash-closer never ran";
        const bool main_shown = visible_main_window().has_value();
        // The splash's own rectangle only: a whole screen costs far more, and
        // the splash may be up for little more than its 2.5 s.
        auto shot = x_->screenshot(left, top, 480, 360);
        if (splash_left()) break;
        ++samples;
        EXPECT_FALSE(main_shown) << "the main window showed before the splash-closer";
        if (!splash_shot && shot.ok() && icon_showing(shot.value())) splash_shot = std::move(shot).value();
        ASSERT_TRUE(app.running()) << app.output();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GT(samples, 5);

    // The splash page: black, with the yellow icon in the middle.
    ASSERT_TRUE(splash_shot) << "the splash never showed its icon (" << samples << " samples, at most "
                             << most_yellow << " yellow pixels)";
    for (const auto& [cx, cy] :
         {std::pair{left, top}, {left + 470, top}, {left, top + 350}, {left + 470, top + 350}}) {
        EXPECT_EQ(splash_shot->count(kBlack, cx, cy, 10, 10), 100U) << "corner at " << cx << "," << cy;
    }
    EXPECT_EQ(splash_shot->count(kIconYellow, left, top, 480, 360, 24),
              splash_shot->count(kIconYellow, left + 140, top + 40, 200, 180, 24))
        << "yellow outside the middle of the splash";

    // Then the main window: visible, focused, full screen; the splash gone.
    auto main = wait_for_main_window();
    ASSERT_TRUE(main) << app.output();
    EXPECT_TRUE(x_->wait_until_gone(splash->id, zp_test::kE2eCeiling));
    EXPECT_TRUE(x_->wait_until(
        main->id, [&](const XWindowInfo&) { return x_->active_window() == main->id; }, zp_test::kE2eCeiling));

    // The debug log: this run's lines only, the start-up steps in order.
    ASSERT_TRUE(app.wait_for_message("heartbeat #4", zp_test::kE2eCeiling));
    const std::vector<Stamped> log = stamped_messages(app);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().text, "=== Zelpo Parvel boot === log at " + app.debug_log().string());
    for (const Stamped& line : log) EXPECT_EQ(line.text.find(old_marker), std::string::npos);

    const std::string start_address =
        "External(Url { scheme: \"http\", cannot_be_a_base: false, username: \"\", password: None, host: "
        "Some(Domain(\"localhost\")), port: Some(" +
        kPort + "), path: \"/\", query: None, fragment: None })";
    const std::vector<ExpectedLine> expected{
        {"=== Zelpo Parvel boot === log at " + app.debug_log().string()},
        {"os = linux, arch = x86_64"},
        {std::string(kBrowserVariable), false},
        {"builder", false},
        {"setup() entered"},
        {"creating splash window ..."},
        {"splash window built OK"},
        {"window configuration", false},
        {"window config OK (label='main', url='" + start_address + "')"},
        {"building menu ..."},
        {"menu built OK"},
        {"creating main webview window ..."},
        {"main webview window built OK (hidden)"},
        {"spawning splash-closer task (2500ms)"},
        {"setup() returning Ok"},
        {"splash-closer: closing splash"},
        {"splash-closer: showing main window"},
        {"splash-closer: done"},
    };
    std::vector<Stamped> steps;
    std::vector<Stamped> heartbeats;
    for (const Stamped& line : log) {
        if (line.text.starts_with("heartbeat #")) {
            heartbeats.push_back(line);
        } else if (!line.text.starts_with("on_navigation -> ")) {
            steps.push_back(line);
        }
    }
    ASSERT_EQ(steps.size(), expected.size()) << app.output();
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_TRUE(expected[index].matches(steps[index].text))
            << "line " << index << ": " << steps[index].text << "\nexpected: " << expected[index].text;
    }
    // The variable was set with the default switches, which the line names.
    EXPECT_NE(
        steps[2].text.find("--disable-gpu --disable-gpu-compositing --disable-software-rasterizer "
                           "--disable-features=CalculateNativeWinOcclusion,UseChromeOSDirectVideoDecoder,"
                           "RendererCodeIntegrity,HardwareMediaKeyHandling --no-zygote"),
        std::string::npos)
        << steps[2].text;
    EXPECT_EQ(steps[2].text.find("already set"), std::string::npos) << steps[2].text;
    // The closer waits its 2.5 s after it was spawned.
    EXPECT_GE(steps[15].millis, steps[13].millis + 2450);

    // The start address loaded once, after the main web view was made.
    EXPECT_EQ(count_messages(app, "on_navigation -> " + kKiosk + "/"), 1U);

    // Heartbeats: numbered from 1 without gaps, half a second or more apart.
    ASSERT_GE(heartbeats.size(), 4U);
    for (std::size_t index = 0; index < heartbeats.size(); ++index) {
        EXPECT_EQ(heartbeats[index].text, "heartbeat #" + std::to_string(index + 1));
        const std::uint64_t previous = index == 0 ? log[1].millis : heartbeats[index - 1].millis;
        EXPECT_GE(heartbeats[index].millis, previous + 450) << heartbeats[index].text;
    }
}

// Any value of the variable, the empty text too, is the operator's and stays.
TEST_F(StartupTest, KeepsBrowserArgumentsSetByTheEnvironment) {
    serve({{"/", kPlainPage}});
    for (const std::string value : {"", "--lang=es"}) {
        SCOPED_TRACE("value \"" + value + "\"");
        launch({ZP_E2E_CLIENT, {}, {{kBrowserVariable, value}}, {}});
        ASSERT_TRUE(client_->wait_for_message("setup() returning Ok", zp_test::kE2eCeiling))
            << client_->output();
        const auto messages = client_->debug_messages();
        ASSERT_GE(messages.size(), 3U);
        const std::string kept = std::string(kBrowserVariable) + " already set by env (kept)";
        EXPECT_EQ(messages[2], kept);
        EXPECT_EQ(
            std::count_if(messages.begin(), messages.end(),
                          [](const std::string& message) { return message.starts_with(kBrowserVariable); }),
            1);
        client_->stop();
    }
}

// ---------------------------------------------------------------------------
// The "Ver" menu of the main window.

bool near(Rgb pixel, Rgb colour, int tolerance) {
    return std::abs(pixel.red - colour.red) <= tolerance &&
           std::abs(pixel.green - colour.green) <= tolerance &&
           std::abs(pixel.blue - colour.blue) <= tolerance;
}

// Where the menu bar of a window is: its height, found as the rows at the top
// of the client area that are not the page's colour.
int menu_bar_height(const Screenshot& shot, const XWindowInfo& window) {
    const int column = window.x + window.width / 2;
    for (int y = window.y; y < window.y + 100 && y < shot.height; ++y) {
        if (near(shot.at(column, y), kPageColour, 4)) return y - window.y;
    }
    return 0;
}

// The box of pixels in the rectangle that are not the page's colour.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool empty() const { return right < left; }
    int centre_x() const { return (left + right) / 2; }
    int centre_y() const { return (top + bottom) / 2; }
};

Box foreign_pixels(const Screenshot& shot, int left, int top, int width, int height) {
    Box box{left + width, top + height, left - 1, top - 1};
    for (int y = std::max(0, top); y < std::min(shot.height, top + height); ++y) {
        for (int x = std::max(0, left); x < std::min(shot.width, left + width); ++x) {
            if (near(shot.at(x, y), kPageColour, 4)) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

TEST_F(StartupTest, MenuItemTogglesFullScreenBothWays) {
    serve({{"/", kPlainPage}});
    launch();
    auto main = wait_for_main_window();
    ASSERT_TRUE(main) << client_->output();

    // Chooses Ver > Pantalla completa with the pointer on the window as it is now.
    const auto choose_menu_item = [&](const XWindowInfo& window) {
        const int page_row = window.y + window.height - 20;
        auto shot = x_->wait_for_screen(
            [&](const Screenshot& screen) {
                return near(screen.at(window.x + window.width / 2, page_row), kPageColour, 4) &&
                       menu_bar_height(screen, window) > 0;
            },
            zp_test::kE2eCeiling);
        ASSERT_TRUE(shot) << "the page or the menu bar never showed";
        const int bar = menu_bar_height(*shot, window);
        ASSERT_GT(bar, 10);
        ASSERT_LT(bar, 60);
        // The bar's first item is "Ver": its label is the dark text at its left.
        const int label_row = window.y + bar / 2;
        int label_left = -1;
        int label_right = -1;
        for (int x = window.x; x < window.x + 200; ++x) {
            const Rgb pixel = shot->at(x, label_row - 2);
            const Rgb lower = shot->at(x, label_row + 2);
            if (pixel.red < 128 || lower.red < 128) {
                if (label_left < 0) label_left = x;
                label_right = x;
            }
        }
        ASSERT_GE(label_left, window.x) << "no label on the menu bar";
        const auto popup =
            x_->click_for_popup((label_left + label_right) / 2, label_row, zp_test::kE2eCeiling);
        ASSERT_TRUE(popup) << "the menu did not open";

        // The menu drops below the bar; its one item fills it.
        Box menu;
        ASSERT_TRUE(x_->wait_for_screen(
            [&](const Screenshot& screen) {
                menu = foreign_pixels(screen, window.x, window.y + bar, 400, 150);
                return !menu.empty() && menu.bottom - menu.top > 10;
            },
            zp_test::kE2eCeiling))
            << "the menu is not below the bar";
        // Choosing the item closes the menu; a click lost on the way leaves it open.
        bool chosen = false;
        for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
            ASSERT_TRUE(x_->click(menu.centre_x(), menu.centre_y()).ok());
            chosen = x_->wait_until_gone(popup->id, zp_test::kE2eCeiling / 3);
        }
        ASSERT_TRUE(chosen) << "the menu stayed open";
    };

    choose_menu_item(*main);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(x_->wait_until(
        main->id, [](const XWindowInfo& info) { return !info.fullscreen; }, zp_test::kE2eCeiling))
        << "the menu item did not leave full screen";
    // The window manager sizes, then places the window: let it settle before
    // the next click is aimed at its menu bar.
    EXPECT_TRUE(x_->wait_until(
        main->id, [](const XWindowInfo& info) { return info.width == 1200 && info.height == 800; },
        zp_test::kE2eCeiling));
    const std::optional<XWindowInfo> windowed = x_->wait_until_settled(main->id, zp_test::kE2eCeiling);
    ASSERT_TRUE(windowed) << "the windowed main window never settled";
    EXPECT_EQ(windowed->width, 1200);
    EXPECT_EQ(windowed->height, 800);

    choose_menu_item(*windowed);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(x_->wait_until(
        main->id, [&](const XWindowInfo& info) { return full_screen(info); }, zp_test::kE2eCeiling))
        << "the menu item did not enter full screen again";
}

// ---------------------------------------------------------------------------
// The bridge globals.

// Reports what the bridge globals hold, before any other script of the page runs.
std::string describe_bridge_script(const std::string& frame) {
    return "<script>\n"
           "const parvel = window.__ZELPO_PARVEL__, pos = window.__ZELPO_POS__;\n"
           "fetch('/report?frame=" +
           frame +
           "', {method: 'POST', body: JSON.stringify({origin: location.origin,\n"
           "  parvel: parvel ?? null, pos: pos ?? null,\n"
           "  shared: !!parvel && !!pos && parvel.capabilities === pos.capabilities})});\n"
           "</script>\n";
}

TEST_F(StartupTest, BridgeGlobalsReachEveryFrameAndKeepOtherProperties) {
    // The top page and two frames, one of its origin and one of another. Then
    // the bridge script runs a second time over the objects already there.
    const std::string top_page = "<!doctype html><html><head>" + describe_bridge_script("top") +
                                 "</head><body style=\"background:#123456\">\n"
                                 "<iframe src=\"/frame\"></iframe>\n"
                                 "<iframe src=\"" +
                                 kNumericLoopback +
                                 "/frame\"></iframe>\n"
                                 "<script>\n"
                                 "const before = window.__ZELPO_POS__;\n"
                                 "before.kept = 'yes';\n"
                                 "before.client = 'changed';\n"
                                 "const again = document.createElement('script');\n"
                                 "again.src = '/bridge.js';\n"
                                 "again.onload = () => fetch('/report?frame=again', {method: 'POST',\n"
                                 "  body: JSON.stringify({same: window.__ZELPO_POS__ === before,\n"
                                 "    pos: window.__ZELPO_POS__, parvel: window.__ZELPO_PARVEL__})});\n"
                                 "document.head.appendChild(again);\n"
                                 "</script></body></html>";
    serve({{"/", top_page},
           {"/frame", "<!doctype html><html><head>" + describe_bridge_script("child") + "</head></html>"},
           {"/bridge.js", std::string(shell::BRIDGE_INIT_SCRIPT)}});
    launch();

    const Json descriptor = {{"client", "brelt"}, {"bridgeVersion", 2}, {"capabilities", {"printing"}}};
    struct Frame {
        std::string frame;
        std::string origin;
    };
    for (const Frame& frame :
         {Frame{"top", kKiosk}, Frame{"child", kKiosk}, Frame{"child", kNumericLoopback}}) {
        SCOPED_TRACE(frame.frame + " " + frame.origin);
        const auto report = reports().wait_for({{"frame", frame.frame}, {"origin", frame.origin}});
        ASSERT_TRUE(report) << client_->output();
        EXPECT_EQ(report->at("parvel"), descriptor);
        EXPECT_EQ(report->at("pos"), descriptor);
        EXPECT_EQ(report->at("shared"), true);
    }

    const auto again = reports().wait_for({{"frame", "again"}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->at("same"), true);
    Json kept = descriptor;
    kept["kept"] = "yes";
    EXPECT_EQ(again->at("pos"), kept);
    EXPECT_EQ(again->at("parvel"), descriptor);
}

// ---------------------------------------------------------------------------
// The navigation rule of the main window.

// The start page of the navigation cases: reports when it loads and when it
// goes away; an agent, it follows the test's orders.
const std::string kAgentPage = R"(<!doctype html>
<body style="background:#123456">
<script>
const id = Math.random().toString(36).slice(2);
const report = (what) =>
  fetch('/report?' + new URLSearchParams({what, id, path: location.pathname}));
addEventListener('pagehide', () => navigator.sendBeacon('/report?' + new URLSearchParams({what: 'left', id})));
report('loaded');
</script>)" + zp_test::E2eAgents::script();

// A page that gives itself away should a refused navigation load it.
const std::string kStrayPage = "<!doctype html><script>fetch('" + kKiosk +
                               "/report?what=stray&path=' + encodeURIComponent(location.href), "
                               "{mode: 'no-cors'});</script>";

// Picks reports of the agent page: what happened, on which path, to which
// page (an empty field matches anything).
Json report_key(const std::string& what, const std::string& path = {}, const std::string& id = {}) {
    Json key{{"what", what}};
    if (!path.empty()) key["path"] = path;
    if (!id.empty()) key["id"] = id;
    return key;
}

// A port that refuses every connection on each address "localhost" names
// (127.0.0.1, and ::1 where the system has it): bound there, never listening.
class ClosedPort {
public:
    ClosedPort() {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) return;
        for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
            close_all();
            std::uint16_t port = 0;  // the first bind picks it, the others take it
            bool bound = true;
            for (const addrinfo* address = found; address != nullptr && bound; address = address->ai_next) {
                bound = bind_on(*address, port);
            }
            if (bound) port_ = port;
        }
        freeaddrinfo(found);
    }
    ~ClosedPort() { close_all(); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    std::uint16_t port() const { return port_; }  // 0: none could be bound

private:
    bool bind_on(const addrinfo& address, std::uint16_t& port) {
        sockaddr_storage storage{};
        std::memcpy(&storage, address.ai_addr, address.ai_addrlen);
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        (address.ai_family == AF_INET6 ? v6->sin6_port : v4->sin_port) = htons(port);
        // An address the system cannot use (no IPv6) cannot be connected to either.
        const auto unusable = [] { return errno == EAFNOSUPPORT || errno == EADDRNOTAVAIL; };
        const int fd = ::socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return unusable();
        sockets_.push_back(fd);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), address.ai_addrlen) != 0)
            return unusable();
        if (port == 0) {
            socklen_t length = sizeof storage;
            getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
            port = ntohs(address.ai_family == AF_INET6 ? v6->sin6_port : v4->sin_port);
        }
        return true;
    }
    void close_all() {
        for (int fd : sockets_) ::close(fd);
        sockets_.clear();
    }

    std::vector<int> sockets_;
    std::uint16_t port_ = 0;
};

struct NavigationCase {
    std::string name;
    std::string target;
    bool allowed = false;
    // The page an allowed target loads and that reports in (none for about:blank).
    std::string loaded_path;
    // The web engine itself refuses the target before any navigation starts
    // (an http page may not open a local file), so the hook may not see it.
    bool hook_may_miss = false;
};

TEST_F(StartupTest, NavigationRuleAllowsAndCancelsTopLevelNavigations) {
    ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    // Every target is on this machine: localhost, the loopback address, a
    // local file, the blank page.
    const std::string file_target = "file://";
    const std::vector<NavigationCase> cases{
        {"another path on localhost", kKiosk + "/second?step=1", true, "/second"},
        {"the numeric loopback address", kNumericLoopback + "/refused", false, ""},
        {"the blank page", "about:blank", true, ""},
        {"a local file", file_target, false, "", true},
        // In the e2e build the kiosk host is localhost: https there is allowed
        // (WebKit then shows its failure page for the closed port); https on
        // the numeric loopback address is not.
        {"https on the kiosk host", "https://localhost:" + std::to_string(closed.port()) + "/", true, ""},
        {"https on the numeric loopback address", "https://127.0.0.1:" + std::to_string(closed.port()) + "/",
         false, ""},
    };

    const auto failures = [] {
        return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    };
    for (NavigationCase navigation : cases) {
        SCOPED_TRACE(navigation.name);
        const int failures_before = failures();
        serve({{"/", kAgentPage}, {"/second", kAgentPage}, {"/refused", kStrayPage}});
        launch({ZP_E2E_CLIENT, {}, {}, {}, {{"stray.html", kStrayPage}}});
        E2eClient& app = *client_;
        if (navigation.target == file_target) navigation.target += (app.temp_dir() / "stray.html").string();

        const auto start = reports().wait_for(report_key("loaded", "/"));
        ASSERT_TRUE(start) << app.output();
        const std::string page = start->at("id");

        site_->agents().order("top", "location.href = " + Json(navigation.target).dump() + ";");
        if (navigation.allowed) {
            EXPECT_TRUE(reports().wait_for(report_key("left", "", page))) << "the page was not replaced";
            // The hook's line follows the new document's commit.
            EXPECT_TRUE(app.wait_for_message("on_navigation -> " + navigation.target, zp_test::kE2eCeiling))
                << "the hook never saw the navigation";
            if (!navigation.loaded_path.empty()) {
                EXPECT_TRUE(reports().wait_for(report_key("loaded", navigation.loaded_path)))
                    << "the new page did not report in";
            }
        } else {
            if (!navigation.hook_may_miss) {
                EXPECT_TRUE(
                    app.wait_for_message("on_navigation -> " + navigation.target, zp_test::kE2eCeiling))
                    << "the hook never saw the navigation";
            }
            // The page stays: it still answers, and it never went away.
            for (std::size_t pings = 1; pings <= 2; ++pings) {
                site_->agents().order("top", "await report('alive');");
                if (!reports().wait_for_count(report_key("alive", "/", page), pings)) {
                    ADD_FAILURE() << "the page did not answer";
                    break;
                }
            }
            EXPECT_EQ(reports().matching(report_key("left", "", page)).size(), 0U)
                << "the refused navigation replaced the page";
        }

        // One hook line for the start page and one for the target.
        std::vector<std::string> hooked;
        for (const std::string& message : app.debug_messages()) {
            if (message.starts_with("on_navigation -> ")) hooked.push_back(message);
        }
        std::vector<std::string> expected{"on_navigation -> " + kKiosk + "/",
                                          "on_navigation -> " + navigation.target};
        if (navigation.hook_may_miss && hooked.size() == 1) expected.pop_back();
        EXPECT_EQ(hooked, expected);

        // Nothing refused was ever shown. (Its request may have been made:
        // WebKitGTK lets the hook judge a main-frame load only once it has a
        // response.)
        EXPECT_EQ(reports().matching(report_key("stray")).size(), 0U);
        if (failures() > failures_before) {
            ADD_FAILURE() << "reports:\n" << reports().trail() << "client output:\n" << app.output();
        }
    }
}

// ---------------------------------------------------------------------------
// The fixture's and the log's helpers.

void StartupTest::serve(const std::map<std::string, std::string>& pages) {
    site_.reset();
    zp_test::E2eSite::Pages answers;
    for (const auto& [path, text] : pages) {
        answers[path] =
            path.ends_with(".js") ? E2eResponse{200, "text/javascript", {}, text} : E2eResponse::html(text);
    }
    auto site = zp_test::E2eSite::start(ZP_E2E_KIOSK_PORT, std::move(answers));
    ASSERT_TRUE(site.ok()) << site.error();
    site_ = std::move(site).value();
}

void StartupTest::launch(E2eClientOptions options) {
    client_.reset();
    auto client = E2eClient::launch(std::move(options));
    ASSERT_TRUE(client.ok()) << client.error();
    client_ = std::move(client).value();
}

std::optional<XWindowInfo> StartupTest::visible_main_window() {
    for (XWindowInfo& info : x_->find_by_pid(client_->pid())) {
        if (info.title == kMainTitle && info.viewable) return std::move(info);
    }
    return std::nullopt;
}

bool StartupTest::full_screen(const XWindowInfo& info) const {
    return info.fullscreen && info.x == 0 && info.y == 0 && info.width == x_->screen_width() &&
           info.height == x_->screen_height();
}

std::optional<XWindowInfo> StartupTest::wait_for_main_window() {
    if (!client_->wait_for_message("splash-closer: done", zp_test::kE2eCeiling)) return std::nullopt;
    auto main = x_->wait_for_window(
        [&](const XWindowInfo& info) {
            return info.pid == client_->pid() && info.title == kMainTitle && info.viewable;
        },
        zp_test::kE2eCeiling);
    if (!main ||
        !x_->wait_until(
            main->id, [&](const XWindowInfo& info) { return full_screen(info); }, zp_test::kE2eCeiling))
        return std::nullopt;
    return x_->info(main->id);
}

std::vector<Stamped> stamped_messages(const E2eClient& client) {
    std::ifstream in(client.debug_log(), std::ios::binary);
    std::vector<Stamped> messages;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t close = line.find("] ");
        if (line.empty() || line[0] != '[' || close == std::string::npos) continue;
        messages.push_back({std::stoull(line.substr(1, close - 1)), line.substr(close + 2)});
    }
    return messages;
}

std::size_t count_messages(const E2eClient& client, std::string_view text) {
    const auto messages = client.debug_messages();
    return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), text));
}

}  // namespace
