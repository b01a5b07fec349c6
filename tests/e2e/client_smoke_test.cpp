// The client end to end: it starts on the e2e kiosk origin, shows the splash,
// then the main window full screen and focused, answers a command of the
// kiosk page, and exits with 0 when the page asks it to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/e2e_ceiling.h"
#include "tests/support/e2e_client.h"
#include "tests/support/e2e_site.h"
#include "tests/support/e2e_x11.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using zp_test::E2eResponse;
using zp_test::XWindowInfo;

// Reports the answer to ping; an agent, it ends the client when the test
// orders it to.
const std::string kKioskPage = R"(<!doctype html>
<body style="background:#123456">
<script>
(async () => {
  let result;
  try { result = 'ok:' + await window.__BRELT_INTERNALS__.invoke('ping'); }
  catch (error) { result = 'error:' + error; }
  await fetch('/report?' + encodeURIComponent(result));
})();
</script>)" + zp_test::E2eAgents::script();

TEST(ClientSmoke, SplashThenMainWindowThenACommandThenExit) {
    auto site = zp_test::E2eSite::start(ZP_E2E_KIOSK_PORT, {{"/", E2eResponse::html(kKioskPage)}});
    ASSERT_TRUE(site.ok()) << site.error();
    auto session = zp_test::XSession::open();
    ASSERT_TRUE(session.ok()) << session.error();
    zp_test::XSession& x = **session;

    auto client = zp_test::E2eClient::launch({ZP_E2E_CLIENT, {}, {}, {}});
    ASSERT_TRUE(client.ok()) << client.error();
    zp_test::E2eClient& app = **client;
    ASSERT_TRUE(app.wait_for_message("setup() returning Ok", zp_test::kE2eCeiling)) << app.output();

    // The splash: 480 by 360, undecorated, above the others, before the main window shows.
    auto splash = x.wait_for_window(
        [&](const XWindowInfo& info) { return info.pid == app.pid() && info.viewable && info.width == 480; },
        zp_test::kE2eCeiling);
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->height, 360);
    EXPECT_TRUE(splash->undecorated);
    EXPECT_TRUE(x.wait_until(
        splash->id, [](const XWindowInfo& info) { return info.above; }, zp_test::kE2eCeiling));
    EXPECT_FALSE(x.find_by_title("Zelpo Parvel").has_value() && x.find_by_title("Zelpo Parvel")->viewable);

    // After the splash-closer: the main window, full screen and focused.
    ASSERT_TRUE(app.wait_for_message("splash-closer: done", zp_test::kE2eCeiling));
    auto main = x.wait_for_window(
        [&](const XWindowInfo& info) { return info.title == "Zelpo Parvel" && info.viewable; },
        zp_test::kE2eCeiling);
    ASSERT_TRUE(main);
    EXPECT_TRUE(x.wait_until(
        main->id,
        [&](const XWindowInfo& info) {
            return info.fullscreen && info.width == x.screen_width() && info.height == x.screen_height();
        },
        zp_test::kE2eCeiling));
    EXPECT_TRUE(x.wait_until_gone(splash->id, zp_test::kE2eCeiling));
    EXPECT_TRUE(x.wait_until(
        main->id, [&](const XWindowInfo&) { return x.active_window() == main->id; }, zp_test::kE2eCeiling));

    // The kiosk page reached the dispatcher through the command channel.
    ASSERT_TRUE((*site)->reports().wait_for({}));
    for (const auto& request : (*site)->requests()) {
        if (request.path() == "/report") {
            EXPECT_EQ(request.target, "/report?ok%3Apong");
        }
    }
    EXPECT_TRUE(
        app.message_index("on_navigation -> http://localhost:" + std::to_string(ZP_E2E_KIOSK_PORT) + "/"));

    (*site)->agents().order("top", "window.__BRELT_INTERNALS__.invoke('exit_app');");
    const auto status = app.wait_for_exit(zp_test::kE2eCeiling);
    ASSERT_TRUE(status) << "the client did not exit";
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
}

// The message port needs the web-process module beside the executable:
// without it the client does not start half-working but stops at once, with
// the reason in its crash log.
TEST(ClientSmoke, WithoutItsWebProcessModuleTheClientStopsAndSaysWhy) {
    const testing_support::TempDir folder;
    const std::filesystem::path copy = folder.path() / "zelpo-parvel-app-e2e";
    std::filesystem::copy_file(ZP_E2E_CLIENT, copy);
    auto client = zp_test::E2eClient::launch({copy, {}, {}, {}});
    ASSERT_TRUE(client.ok()) << client.error();
    zp_test::E2eClient& app = **client;
    const auto status = app.wait_for_exit(zp_test::kE2eCeiling);
    ASSERT_TRUE(status) << "the client did not stop";
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 101);
    const std::string crash = testing_support::read_file(app.crash_log());
    EXPECT_NE(crash.find("the web-process module " + (folder.path() / "brelt-web-process").string()),
              std::string::npos)
        << crash;
    EXPECT_NE(crash.find("is missing"), std::string::npos) << crash;
}

}  // namespace
