/*
 * Runs as the set-up hook. It builds a fixed-size, frameless splash window served by the splash
 * scheme. It then builds the main window from the first configured window entry, adding the menu,
 * bridge script and navigation hook, and keeps it hidden. A runtime task later closes the splash
 * and shows the main window. Each step is logged, and the first failing step returns its error
 * from the hook.
 */
#include "shell/setup.h"

#include "core/panic.h"
#include "shell/bridge.h"
#include "shell/logs.h"
#include "shell/menu.h"
#include "shell/navigation.h"
#include "shell/splash_page.h"

namespace shell {
namespace {

inline constexpr std::string_view kMissingWindowConfig =
    "window configuration missing from the brelt configuration file (app.windows is empty)";

core::Result<brelt::WebviewWindow> build_splash_window(const brelt::AppHandle& app) {
    auto address = brelt::url::Url::parse(kSplashUrl);
    // The URL is a constant, so a parse failure panics instead of returning an error.
    if (!address) core::panic("splash URL does not parse: " + address.error());
    brelt::WebviewWindowBuilder builder(app, "splash",
                                        brelt::PageUrl::custom_protocol(std::move(address).value()));
    // The splash window is 480 x 360, centred, not resizable, without decorations and kept above
    // other windows.
    builder.inner_size(480.0, 360.0)
        .center()
        .resizable(false)
        .decorations(false)
        .always_on_top(true)
        .shadow(true);
    return std::move(builder).build();
}

}  // namespace

void close_splash_and_show_main(const brelt::WebviewWindow& splash, const brelt::WebviewWindow& main) {
    debug_log("splash-closer: closing splash");
    (void)splash.close();
    debug_log("splash-closer: showing main window");
    (void)main.show();
    (void)main.set_focus();
    debug_log("splash-closer: done");
}

core::Result<void> setup_shell(const brelt::AppHandle& app) {
    debug_log("setup() entered");
    debug_log("creating splash window ...");
    brelt::WebviewWindow splash = ZP_TRY(build_splash_window(app));
    debug_log("splash window built OK");

    debug_log("reading window configuration from the brelt configuration file ...");
    const auto& windows = app.config().app.windows;
    if (windows.empty()) {
        debug_log("ERROR: " + std::string(kMissingWindowConfig));
        return core::make_error(std::string(kMissingWindowConfig));
    }
    // Only the first entry is used; any further entries are not read here.
    const brelt::WindowEntry& entry = windows.front();
    debug_log("window config OK (label='" + entry.label + "', url='" + brelt::page_url_debug_text(entry.url) +
              "')");

    debug_log("building menu ...");
    brelt::Submenu view = ZP_TRY(build_view_submenu(app));
    brelt::Menu menu = ZP_TRY(build_main_menu(app, std::move(view)));
    debug_log("menu built OK");

    debug_log("creating main webview window ...");
    brelt::WebviewWindowBuilder builder = ZP_TRY(brelt::WebviewWindowBuilder::from_config(app, entry));
    builder.menu(std::move(menu))
        .initialization_script(std::string(BRIDGE_INIT_SCRIPT))
        .on_navigation(on_navigation)
        .visible(false);
    brelt::WebviewWindow main = ZP_TRY(std::move(builder).build());
    debug_log("main webview window built OK (hidden)");

    debug_log("spawning splash-closer task (2500ms)");
    // Both window handles are copied into the lambda because the locals end when the hook returns.
    // The task runs 2500 ms later, after setup has returned.
    app.runtime().spawn_after(kSplashDelay, [splash, main] { close_splash_and_show_main(splash, main); });
    debug_log("setup() returning Ok");
    return core::success();
}

}  // namespace shell
