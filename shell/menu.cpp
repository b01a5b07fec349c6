/*
 * Builds the main window's menu and reacts to its one item by flipping the main window between
 * full screen and windowed.
 */
#include "shell/menu.h"

namespace shell {

core::Result<brelt::Submenu> build_view_submenu(const brelt::AppHandle& app) {
    brelt::MenuItem toggle;
    toggle.id = std::string(kToggleFullscreenId);
    toggle.text = "Pantalla completa";
    toggle.enabled = true;
    return brelt::make_submenu(app, "Ver", true, {std::move(toggle)});
}

core::Result<brelt::Menu> build_main_menu(const brelt::AppHandle& app, brelt::Submenu view) {
    return brelt::make_menu(app, {std::move(view)});
}

void handle_menu_event(const brelt::AppHandle& app, const brelt::MenuEvent& event) {
    // Events from any other item are ignored; the id compared is the one given to the item in
    // build_view_submenu.
    if (event.id != kToggleFullscreenId) return;
    const auto window = app.get_webview_window("main");
    if (!window) return;
    const auto fullscreen = window->is_fullscreen();
    // A failed query counts as windowed, so the item then asks for full screen.
    const bool is_fullscreen = fullscreen.ok() && fullscreen.value();
    (void)window->set_fullscreen(!is_fullscreen);
}

}  // namespace shell
