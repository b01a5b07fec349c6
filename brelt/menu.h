#pragma once
// Menus: a menu holds submenus, a submenu holds plain items with ids.

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace brelt {

class AppHandle;

struct MenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
    std::optional<std::string> accelerator;
};

struct Submenu {
    std::string id;  // chosen by the framework
    std::string text;
    bool enabled = true;
    std::vector<MenuItem> items;
};

struct Menu {
    std::string id;  // chosen by the framework
    std::vector<Submenu> submenus;
};

struct MenuEvent {
    std::string id;  // the id of the activated item
};

// Builders; they fail only when the framework cannot make a menu (for example
// after the event loop has ended).
core::Result<Submenu> make_submenu(const AppHandle& app, std::string text, bool enabled,
                                   std::vector<MenuItem> items);
core::Result<Menu> make_menu(const AppHandle& app, std::vector<Submenu> submenus);

}  // namespace brelt
