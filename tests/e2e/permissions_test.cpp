// The access table of the framework's commands in the real client: the kiosk
// page in the main window is local and may call the granted queries, every
// other framework command is refused, the development server on
// localhost:8081 has its grant, a page that cannot reach the "ipc" scheme
// gets the same answers over the message port, an iframe of another origin
// has neither the channel nor the port, and the drag region's press and
// double click take the table's verdict (refused dragging, admitted
// maximising) as the window manager shows. Every document is an agent of the
// test's site (tests/support/e2e_agents.h).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_ceiling.h"
#include "tests/support/e2e_client.h"
#include "tests/support/e2e_query.h"
#include "tests/support/e2e_site.h"
#include "tests/support/e2e_x11.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using zp_test::PageOutcome;
using zp_test::rejected;
using zp_test::resolved;
using zp_test::XWindowInfo;

constexpr int kPort = ZP_E2E_KIOSK_PORT;
constexpr const char* kTitle = "Zelpo Parvel";

// The page of every document, at the end of the file.
zp_test::E2eResponse agent_page(const zp_test::E2eRequest& request);

std::string not_allowed(const std::string& command) {
    return "Command " + command + " not allowed by ACL";
}

struct InvokeCase {
    std::string command;
    Json args;  // null for none
    PageOutcome outcome;
};

// The client on the e2e kiosk origin, past its splash-closer, with the agent
// of its main window ready.
class ClientPermissions : public ::testing::Test {
protected:
    void SetUp() override {
        auto site = zp_test::E2eSite::start(kPort, {}, agent_page);
        ASSERT_TRUE(site.ok()) << site.error();
        site_ = std::move(site).value();
        auto session = zp_test::XSession::open();
        ASSERT_TRUE(session.ok()) << session.error();
        x_ = std::move(session).value();
        auto launched = zp_test::E2eClient::launch({ZP_E2E_CLIENT, {}, {}, {}});
        ASSERT_TRUE(launched.ok()) << launched.error();
        client_ = std::move(launched).value();
        ASSERT_TRUE(client_->wait_for_message("splash-closer: done", zp_test::kE2eCeiling))
            << client_->output();
        auto main = x_->wait_for_window(
            [](const XWindowInfo& info) { return info.title == kTitle && info.viewable && info.fullscreen; },
            zp_test::kE2eCeiling);
        ASSERT_TRUE(main) << "no full-screen main window";
        main_ = main->id;
        ASSERT_TRUE(agents().wait_ready("top")) << "the kiosk page's agent did not start";
    }

    zp_test::E2eAgents& agents() { return site_->agents(); }

    void expect_outcomes(const std::string& agent, const std::vector<InvokeCase>& cases) {
        for (const InvokeCase& each : cases) {
            SCOPED_TRACE(agent + ": " + each.command + " " + each.args.dump());
            EXPECT_EQ(agents().invoke(agent, each.command, each.args), each.outcome);
        }
    }

    // Adds an iframe of address to the agent's document.
    void add_frame(const std::string& agent, const std::string& address) {
        EXPECT_EQ(agents().add_frame(agent, address), resolved(nullptr));
    }

    XWindowInfo main_info() {
        auto info = x_->info(main_);
        return info ? *info : XWindowInfo{};
    }

    // Declared in this order, the client stops before the site does.
    std::unique_ptr<zp_test::E2eSite> site_;
    std::unique_ptr<zp_test::XSession> x_;
    std::unique_ptr<zp_test::E2eClient> client_;
    zp_test::XWindowId main_ = 0;
};

TEST_F(ClientPermissions, TheKioskPageInMainGetsTheGrantedCommandsOnly) {
    expect_outcomes(
        "top",
        {
            {"plugin:window|title", nullptr, resolved(kTitle)},
            {"plugin:window|title", {{"label", "main"}}, resolved(kTitle)},
            {"plugin:window|is_fullscreen", nullptr, resolved(true)},
            {"plugin:app|version", nullptr, resolved("0.1.0")},
            {"plugin:app|name", nullptr, resolved(kTitle)},
            {"plugin:window|set_title",
             {{"title", "Renamed"}},
             rejected(not_allowed("plugin:window|set_title"))},
            {"plugin:window|start_dragging", nullptr, rejected(not_allowed("plugin:window|start_dragging"))},
            {"plugin:nosuchmodule|x", nullptr, rejected(not_allowed("plugin:nosuchmodule|x"))},
            // Keys match exactly.
            {"plugin:window|title ", nullptr, rejected(not_allowed("plugin:window|title "))},
            {"plugin:Window|title", nullptr, rejected(not_allowed("plugin:Window|title"))},
            // Not a framework command: the dispatcher's.
            {"Plugin:app|version", nullptr, rejected("Command Plugin:app|version not found")},
            {"ping", nullptr, resolved("pong")},
        });
    // The refused set_title did not run.
    EXPECT_EQ(main_info().title, kTitle);
}

TEST_F(ClientPermissions, AnIframeOfAnotherOriginIsRemoteAndRefused) {
    const std::string numeric = "http://127.0.0.1:" + std::to_string(kPort);
    const std::string named = "http://localhost:" + std::to_string(kPort);
    const PageOutcome added =
        agents().run("top", "for (const [agent, origin] of [['numeric', " + Json(numeric).dump() +
                                "], ['named', " + Json(named).dump() +
                                "]]) {"
                                "  const frame = document.createElement('iframe');"
                                "  frame.src = origin + '/frame?agent=' + agent;"
                                "  document.body.appendChild(frame);"
                                "}");
    ASSERT_EQ(added, resolved(nullptr));
    ASSERT_TRUE(agents().wait_ready("numeric")) << "the iframe on " << numeric << " did not start";
    ASSERT_TRUE(agents().wait_ready("named")) << "the iframe on " << named << " did not start";

    // Both frames are in the main window, on their own origins; the numeric
    // loopback host is not the kiosk origin, so its frame has no channel.
    const std::string where =
        "return [location.origin, typeof window.__BRELT_INTERNALS__ === 'undefined' ? 'no channel' :"
        "        window.__BRELT_INTERNALS__.metadata.currentWindow.label];";
    EXPECT_EQ(agents().run("numeric", where), resolved(Json::array({numeric, "no channel"})));
    EXPECT_EQ(agents().run("named", where), resolved(Json::array({named, "main"})));

    // An iframe of the kiosk origin itself is local: the same calls pass.
    expect_outcomes("named", {
                                 {"plugin:window|title", nullptr, resolved(kTitle)},
                                 {"plugin:app|version", nullptr, resolved("0.1.0")},
                                 {"ping", nullptr, resolved("pong")},
                             });
}

// A frame of another origin whose policy blocks the "ipc" address has no road
// to native code at all: no channel, and no message port either.
TEST_F(ClientPermissions, AnIframeOfAnotherOriginCannotReachTheMessagePort) {
    // The kiosk page listens to an event that only an admitted emit can send.
    const PageOutcome listening = agents().run(
        "top",
        "window.__events = [];"
        "const handler = window.__BRELT_INTERNALS__.transformCallback((event) => "
        "__events.push(event.payload));"
        "return await window.__BRELT_INTERNALS__.invoke('plugin:event|listen', {event: 'probe', handler});");
    ASSERT_TRUE(listening.resolved() && listening.value.is_number()) << testing::PrintToString(listening);

    const std::string numeric = "http://127.0.0.1:" + std::to_string(kPort);
    ASSERT_EQ(agents().add_frame("top", numeric + "/frame?agent=blocked&connect=self"), resolved(nullptr));
    ASSERT_TRUE(agents().wait_ready("blocked")) << "the iframe on " << numeric << " did not start";

    // Nothing of the message port is within the frame's reach: the web view's
    // port function was taken away in it before its own scripts ran.
    const PageOutcome reach = agents().run("blocked",
                                           "const handlers = window.webkit && window.webkit.messageHandlers;"
                                           "return {port: '__BRELT_PORT__' in window, ipc: typeof window.ipc,"
                                           "        handlers: typeof (handlers && handlers.ipc),"
                                           "        channel: typeof window.__BRELT_INTERNALS__};");
    EXPECT_EQ(
        reach,
        resolved(
            {{"port", false}, {"ipc", "undefined"}, {"handlers", "undefined"}, {"channel", "undefined"}}));

    // The kiosk page's own emit arrives, and nothing else.
    const PageOutcome heard =
        agents().run("top",
                     "await window.__BRELT_INTERNALS__.invoke('plugin:event|emit',"
                     "                                        {event: 'probe', payload: 'from-top'});"
                     "await __until(() => __events.includes('from-top'));"
                     "await __until(() => __events.length > 1, 1000);"
                     "return __events;");
    EXPECT_EQ(heard, resolved(Json::array({"from-top"})));
}

constexpr const char* kChannelSeen =
    "return {channel: typeof window.__BRELT_INTERNALS__, bridge: window.__ZELPO_POS__.bridgeVersion};";

// The kiosk application's development server, http://localhost:8081, is
// granted the framework's queries like the kiosk origin; the same page on
// another port gets the application's commands and no grant.
TEST_F(ClientPermissions, TheDevelopmentServerOnLocalhost8081GetsTheGrantsOfTheTable) {
    for (const std::uint16_t port : {8081, 8082}) {
        const auto served = site_->serve_also(port);
        ASSERT_TRUE(served.ok()) << served.error();
    }

    agents().navigate("top", "http://localhost:8081/?agent=dev");
    ASSERT_TRUE(agents().wait_ready("dev")) << "the page on port 8081 did not start";
    expect_outcomes("dev", {
                               {"ping", nullptr, resolved("pong")},
                               {"plugin:window|title", nullptr, resolved(kTitle)},
                               {"plugin:app|version", nullptr, resolved("0.1.0")},
                               {"plugin:window|set_title",
                                {{"title", "Renamed"}},
                                rejected(not_allowed("plugin:window|set_title"))},
                           });
    // A frame of its origin works as it does; a frame of another origin has
    // the bridge alone.
    add_frame("dev", "http://localhost:8081/frame?agent=dev-frame");
    add_frame("dev", "http://127.0.0.1:8081/frame?agent=dev-foreign");
    ASSERT_TRUE(agents().wait_ready("dev-frame"));
    ASSERT_TRUE(agents().wait_ready("dev-foreign"));
    expect_outcomes("dev-frame", {
                                     {"ping", nullptr, resolved("pong")},
                                     {"plugin:window|title", nullptr, resolved(kTitle)},
                                 });
    EXPECT_EQ(agents().run("dev-foreign", kChannelSeen), resolved({{"channel", "undefined"}, {"bridge", 2}}));

    agents().navigate("dev", "http://localhost:8082/?agent=port-8082");
    ASSERT_TRUE(agents().wait_ready("port-8082")) << "the page on port 8082 did not start";
    expect_outcomes("port-8082",
                    {
                        {"ping", nullptr, resolved("pong")},
                        {"plugin:window|title", nullptr, rejected(not_allowed("plugin:window|title"))},
                        {"plugin:app|version", nullptr, rejected(not_allowed("plugin:app|version"))},
                    });
}

// A kiosk page whose policy blocks the "ipc" address works through the
// message port alone, framework commands included, and so does a frame of
// its origin, which gets its answers in itself.
TEST_F(ClientPermissions, APageThatCannotReachTheIpcSchemeGetsTheFrameworkCommandsOverThePort) {
    const std::string kiosk = "http://localhost:" + std::to_string(kPort);
    agents().navigate("top", kiosk + "/?agent=strict&connect=self");
    ASSERT_TRUE(agents().wait_ready("strict")) << "the strict page did not start";
    const std::vector<InvokeCase> calls = {
        {"plugin:window|title", nullptr, resolved(kTitle)},
        {"plugin:app|version", nullptr, resolved("0.1.0")},
        {"ping", nullptr, resolved("pong")},
        {"plugin:window|set_title", {{"title", "Renamed"}}, rejected(not_allowed("plugin:window|set_title"))},
    };
    const std::string blocked = "return __blocked.some((address) => address.startsWith('ipc:'));";
    expect_outcomes("strict", calls);
    EXPECT_EQ(agents().run("strict", blocked), resolved(true)) << "the calls did not need the message port";

    add_frame("strict", kiosk + "/frame?agent=strict-frame&connect=self");
    add_frame("strict",
              "http://127.0.0.1:" + std::to_string(kPort) + "/frame?agent=strict-foreign&connect=self");
    ASSERT_TRUE(agents().wait_ready("strict-frame"));
    ASSERT_TRUE(agents().wait_ready("strict-foreign"));
    expect_outcomes("strict-frame", calls);
    EXPECT_EQ(agents().run("strict-frame", blocked), resolved(true));
    EXPECT_EQ(agents().run("strict-foreign", kChannelSeen),
              resolved({{"channel", "undefined"}, {"bridge", 2}}));
    EXPECT_EQ(main_info().title, kTitle);
}

constexpr int kWindowedWidth = 1200;
constexpr int kWindowedHeight = 800;
// The colours of the page and its two regions, to find them on screen.
constexpr zp_test::Rgb kDragColour{255, 128, 0};
constexpr zp_test::Rgb kOffColour{0, 128, 255};
constexpr zp_test::Rgb kPageColour{0x20, 0x30, 0x40};

// The middle of an element of the main window's page, on the screen: the page
// gives the element's place in the web view, which fills the window below
// its menu bar.
struct ScreenPoint {
    int x = 0;
    int y = 0;
};

TEST_F(ClientPermissions, TheDragRegionMaximisesOnADoubleClickAndIsRefusedDragging) {
    const int screen_width = x_->screen_width();
    // The page's layout once it fits the window as the window manager shows
    // it: after a change of size the web view takes its new size a moment
    // after the window, and a place worked out in between is off by the change.
    struct Layout {
        XWindowInfo window;
        Json rect;     // the element's place in the web view, and the view's size
        int menu_bar;  // the rows above the web view
    };
    auto layout = [&](const std::string& id) -> std::optional<Layout> {
        const auto deadline = std::chrono::steady_clock::now() + zp_test::kE2eCeiling;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto settled = x_->wait_until_settled(main_, zp_test::kE2eCeiling);
            const PageOutcome place = agents().run("top", "return __rectOf(" + Json(id).dump() + ");");
            if (!settled || !place.resolved()) {
                ADD_FAILURE() << "no layout of " << id << ": " << testing::PrintToString(place);
                return std::nullopt;
            }
            const XWindowInfo window = main_info();
            const Json& rect = place.value;
            const int menu_bar = window.height - rect["innerHeight"].get<int>();
            if (rect["innerWidth"].get<int>() == window.width && menu_bar > 0 && menu_bar < 100)
                return Layout{window, rect, menu_bar};
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "the page never took the size of its window";
        return std::nullopt;
    };
    auto locate = [&](const std::string& id) -> std::optional<ScreenPoint> {
        const auto found = layout(id);
        if (!found) return std::nullopt;
        const Json& rect = found->rect;
        return ScreenPoint{
            found->window.x + static_cast<int>(rect["x"].get<double>() + rect["width"].get<double>() / 2),
            found->window.y + found->menu_bar +
                static_cast<int>(rect["y"].get<double>() + rect["height"].get<double>() / 2)};
    };
    auto shows = [&](ScreenPoint point, zp_test::Rgb colour) {
        auto shot = x_->screenshot();
        return shot.ok() && shot->count(colour, point.x - 5, point.y - 5, 10, 10) == 100;
    };
    auto double_click = [&](ScreenPoint point) {
        ASSERT_TRUE(x_->click(point.x, point.y).ok());
        ASSERT_TRUE(x_->click(point.x, point.y).ok());
    };
    // The page's record once it holds at least presses presses and rejections rejections.
    auto record = [&](int presses, int rejections) {
        const PageOutcome seen =
            agents().run("top", "await __until(() => __presses.length >= " + std::to_string(presses) +
                                    " && __rejections.length >= " + std::to_string(rejections) +
                                    "); return {presses: __presses, rejections: __rejections};");
        return seen.resolved() ? seen.value : Json();
    };
    auto page_maximized = [&](bool expected) {
        return agents().run("top",
                            "let value;"
                            "for (const end = Date.now() + 30000; Date.now() < end;) {"
                            "  value = await window.__BRELT_INTERNALS__.invoke('plugin:window|is_maximized');"
                            "  if (value === " +
                                std::string(expected ? "true" : "false") +
                                ") break;"
                                "  await new Promise((done) => setTimeout(done, 30));"
                                "} return value;");
    };
    const std::string refused_drag = not_allowed("plugin:window|start_dragging");

    // Leave full screen through the menu: "Ver", then its one item. Each step
    // waits for its effect before the next: a click or key sent while the
    // window is still being shown can be lost, and a menu looked for on an
    // unpainted page seems open when it is not.
    {
        const auto full = layout("drag");
        ASSERT_TRUE(full) << "no menu bar above the web view";
        const XWindowInfo& window = full->window;
        const int menu_bar = full->menu_bar;
        const ScreenPoint below{window.x + 15, window.y + menu_bar + 8};
        ASSERT_TRUE(x_->wait_until(
            main_, [&](const XWindowInfo&) { return shows(below, kPageColour); }, zp_test::kE2eCeiling))
            << "the page never showed below the menu bar";
        const auto menu = x_->click_for_popup(window.x + 15, window.y + menu_bar / 2, zp_test::kE2eCeiling);
        ASSERT_TRUE(menu) << "the menu did not open";
        // The menu opens over the page, just below "Ver" (drawn a moment after
        // its window is mapped).
        EXPECT_TRUE(x_->wait_until(
            main_, [&](const XWindowInfo&) { return !shows(below, kPageColour); }, zp_test::kE2eCeiling))
            << "the menu is not below \"Ver\"";
        const auto menu_pixels = [&] {
            auto shot = x_->screenshot();
            std::vector<zp_test::Rgb> pixels;
            if (!shot.ok()) return pixels;
            for (int y = menu->y; y < menu->y + menu->height; ++y) {
                for (int x = menu->x; x < menu->x + menu->width; ++x) pixels.push_back(shot->at(x, y));
            }
            return pixels;
        };
        // The menu's look once it is drawn: the same on two looks in a row.
        std::vector<zp_test::Rgb> closed_look = menu_pixels();
        ASSERT_TRUE(x_->wait_until(
            main_,
            [&](const XWindowInfo&) {
                auto now = menu_pixels();
                const bool same = now == closed_look;
                closed_look = std::move(now);
                return same;
            },
            zp_test::kE2eCeiling))
            << "the menu never finished drawing";
        // Down selects the one item, which shows as the menu's look changing.
        bool selected = false;
        for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
            ASSERT_TRUE(x_->key("Down").ok());
            selected = x_->wait_until(
                main_, [&](const XWindowInfo&) { return menu_pixels() != closed_look; },
                zp_test::kE2eCeiling / 3);
        }
        ASSERT_TRUE(selected) << "Down did not select the menu's item";
        ASSERT_TRUE(x_->key("Return").ok());
        ASSERT_TRUE(x_->wait_until(
            main_,
            [](const XWindowInfo& info) {
                return !info.fullscreen && !info.maximized && info.width == kWindowedWidth &&
                       info.height == kWindowedHeight;
            },
            zp_test::kE2eCeiling))
            << "the main window did not leave full screen";
        EXPECT_TRUE(x_->popups().empty()) << "the menu stayed open";
        EXPECT_EQ(agents().invoke("top", "plugin:window|is_fullscreen"), resolved(false));
        EXPECT_EQ(page_maximized(false), resolved(false));
    }

    // One press on the drag region: consumed, and dragging is refused.
    auto drag = locate("drag");
    ASSERT_TRUE(drag);
    ASSERT_TRUE(x_->wait_until(
        main_, [&](const XWindowInfo&) { return shows(*drag, kDragColour); }, zp_test::kE2eCeiling))
        << "the drag region is not at " << drag->x << "," << drag->y;
    ASSERT_TRUE(x_->click(drag->x, drag->y).ok());
    Json seen = record(1, 1);
    ASSERT_EQ(seen["presses"], Json::parse(R"([{"id":"drag","detail":1,"reached":false}])")) << seen.dump();
    EXPECT_EQ(seen["rejections"], Json::array({refused_drag}));

    // A double click on the region that opts out: the presses go on, unconsumed.
    auto off = locate("off");
    ASSERT_TRUE(off);
    ASSERT_TRUE(shows(*off, kOffColour)) << "the opted-out region is not at " << off->x << "," << off->y;
    double_click(*off);
    seen = record(3, 1);
    ASSERT_EQ(seen["presses"].size(), 3U) << seen.dump();
    EXPECT_EQ(seen["presses"][1], Json::parse(R"({"id":"off","detail":1,"reached":true,"prevented":false})"));
    EXPECT_EQ(seen["presses"][2], Json::parse(R"({"id":"off","detail":2,"reached":true,"prevented":false})"));

    // A double click on the drag region maximises the window (its first press
    // asks for dragging again and is refused), a second one restores it.
    // Each double click lands away from the press before it, so that no two
    // count as one click sequence.
    double_click(ScreenPoint{drag->x + 60, drag->y});
    EXPECT_TRUE(x_->wait_until(
        main_, [&](const XWindowInfo& info) { return info.maximized && info.width == screen_width; },
        zp_test::kE2eCeiling))
        << "a double click on the drag region did not maximise the window";
    EXPECT_EQ(page_maximized(true), resolved(true));
    seen = record(5, 2);
    ASSERT_EQ(seen["presses"].size(), 5U) << seen.dump();
    EXPECT_EQ(seen["presses"][3], Json::parse(R"({"id":"drag","detail":1,"reached":false})"));
    EXPECT_EQ(seen["presses"][4], Json::parse(R"({"id":"drag","detail":2,"reached":false})"));

    drag = locate("drag");
    ASSERT_TRUE(drag);
    ASSERT_TRUE(x_->wait_until(
        main_, [&](const XWindowInfo&) { return shows(*drag, kDragColour); }, zp_test::kE2eCeiling))
        << "the drag region is not at " << drag->x << "," << drag->y << " in the maximised window";
    double_click(ScreenPoint{drag->x - 60, drag->y});
    EXPECT_TRUE(x_->wait_until(
        main_,
        [](const XWindowInfo& info) {
            return !info.maximized && info.width == kWindowedWidth && info.height == kWindowedHeight;
        },
        zp_test::kE2eCeiling))
        << "a second double click did not restore the window";
    EXPECT_EQ(page_maximized(false), resolved(false));

    // Every refusal the handler met was the dragging one; maximising never was.
    seen = record(7, 3);
    EXPECT_EQ(seen["presses"].size(), 7U) << seen.dump();
    EXPECT_EQ(seen["rejections"], Json::array({refused_drag, refused_drag, refused_drag})) << seen.dump();
}

// Every document: an agent, with a drag region and a region that opts out of
// dragging. The page records every press (capture phase), whether the press
// went on past the framework's handler (bubbling phase on window, which the
// handler stops when it consumes the press), and the rejections nobody
// handled: the drag handler's own calls, whose promises it drops.
const std::string kAgentPage = R"(<!doctype html>
<html><head><style>
  body { margin: 0; background: #203040; }
  #drag { position: absolute; left: 100px; top: 100px; width: 400px; height: 200px; background: #ff8000; }
  #off { position: absolute; left: 100px; top: 400px; width: 400px; height: 200px; background: #0080ff; }
</style></head><body>
<div id="drag" data-brelt-drag-region></div>
<div id="off" data-brelt-drag-region="false"></div>
<script>
window.__blocked = [];
addEventListener('securitypolicyviolation', (event) => { __blocked.push(event.blockedURI); });
window.__presses = [];
window.__rejections = [];
addEventListener('mousedown', (event) => {
  __presses.push({id: event.target.id, detail: event.detail, reached: false});
}, true);
addEventListener('mousedown', (event) => {
  const press = __presses[__presses.length - 1];
  press.reached = true;
  press.prevented = event.defaultPrevented;
});
addEventListener('unhandledrejection', (event) => { __rejections.push(String(event.reason)); });
window.__until = async (test, ms = 30000) => {
  const end = Date.now() + ms;
  while (!test() && Date.now() < end) await new Promise((done) => setTimeout(done, 20));
  return test();
};
window.__rectOf = (id) => {
  const rect = document.getElementById(id).getBoundingClientRect();
  return {x: rect.left, y: rect.top, width: rect.width, height: rect.height,
          innerWidth: window.innerWidth, innerHeight: window.innerHeight};
};
</script>)" + zp_test::E2eAgents::script();

// The agent page at every address; with "connect=self", a document that may
// fetch only from its own origin: its calls on the "ipc" address are
// blocked, so they take the message port.
zp_test::E2eResponse agent_page(const zp_test::E2eRequest& request) {
    zp_test::E2eResponse page = zp_test::E2eResponse::html(kAgentPage);
    if (zp_test::query_value(request, "connect") == "self")
        page.headers.emplace_back("Content-Security-Policy", "connect-src 'self'");
    return page;
}

}  // namespace
