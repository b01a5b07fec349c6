#pragma once
// Menu bars of the framework's menus.

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "brelt/backend.h"

namespace brelt::gtk {

class GtkBackend;

// An accelerator such as "CmdOrCtrl+Shift+F" in GTK's form ("<Control><Shift>f");
// empty when it names no key.
std::string gtk_accelerator_text(std::string_view accelerator);

// A menu bar with one entry per submenu; activating an item reports it to the
// framework as an event of window.
GtkWidget* build_menu_bar(GtkBackend& backend, WindowId window, const Menu& menu,
                          GtkAccelGroup* accelerators);

}  // namespace brelt::gtk
