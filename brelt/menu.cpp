/*
 * Builds menus and submenus whose ids come from the application state, and refuses to build them
 * once the event loop has stopped.
 */
#include "brelt/menu.h"

#include "brelt/app.h"
#include "brelt/app_state.h"

namespace brelt {

core::Result<Submenu> make_submenu(const AppHandle& app, std::string text, bool enabled,
                                   std::vector<MenuItem> items) {
    AppState& state = *app.state();
    // The stop check runs before next_menu_id, so a refused build never asks the state for an id.
    if (state.stopped()) return core::make_error(std::string(kLoopStoppedError));
    return Submenu{state.next_menu_id("submenu"), std::move(text), enabled, std::move(items)};
}

core::Result<Menu> make_menu(const AppHandle& app, std::vector<Submenu> submenus) {
    AppState& state = *app.state();
    if (state.stopped()) return core::make_error(std::string(kLoopStoppedError));
    return Menu{state.next_menu_id("menu"), std::move(submenus)};
}

}  // namespace brelt
