#pragma once
// The main window's menu: "Ver" with the item "Pantalla completa".

#include <string_view>

#include "brelt/app.h"

namespace shell {

inline constexpr std::string_view kToggleFullscreenId = "toggle_fullscreen";

core::Result<brelt::Submenu> build_view_submenu(const brelt::AppHandle& app);
core::Result<brelt::Menu> build_main_menu(const brelt::AppHandle& app, brelt::Submenu view);

// Toggles the main window between full screen and windowed; silent on failure.
void handle_menu_event(const brelt::AppHandle& app, const brelt::MenuEvent& event);

}  // namespace shell
