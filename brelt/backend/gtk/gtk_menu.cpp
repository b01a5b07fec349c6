/*
 * Turns the framework's Menu into a GTK menu bar: one top-level item per submenu, each holding a
 * GtkMenu whose items share the window's accelerator group. Each item's activate handler carries a
 * heap ItemTarget (backend, window, item id) that free_target deletes when the connection goes
 * away. on_activate reports menu_item_activated only while the window is still known to the
 * backend. Accelerator strings are split on '+', and each token is rewritten into GTK's
 * "<Modifier>key" syntax before gtk_accelerator_parse reads the result.
 */
#include "brelt/backend/gtk/gtk_menu.h"

#include <array>
#include <utility>

#include "brelt/backend/gtk/gtk_backend.h"
#include "core/ascii.h"

namespace brelt::gtk {
namespace {

struct ItemTarget {
    GtkBackend* backend;
    WindowId window;
    std::string item_id;
};

void on_activate(GtkMenuItem*, gpointer data) {
    const auto* target = static_cast<const ItemTarget*>(data);
    // Once forget has erased the window, a late activation reports nothing.
    if (target->backend->find(target->window) == nullptr) return;
    target->backend->events()->menu_item_activated(target->window, target->item_id);
}

// The destroy-notify of the closure: it deletes the ItemTarget when the signal connection or the
// item goes away.
void free_target(gpointer data, GClosure*) {
    delete static_cast<ItemTarget*>(data);
}

// Compares without ASCII case and returns an empty string for any token that is not a modifier;
// Cmd, Command and Meta map to <Super>, not <Control>.
std::string modifier(std::string_view token) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kModifiers{{
        {"CmdOrCtrl", "<Control>"},
        {"CommandOrControl", "<Control>"},
        {"Ctrl", "<Control>"},
        {"Control", "<Control>"},
        {"Cmd", "<Super>"},
        {"Command", "<Super>"},
        {"Super", "<Super>"},
        {"Meta", "<Super>"},
        {"Alt", "<Alt>"},
        {"Option", "<Alt>"},
        {"AltGr", "<Mod5>"},
        {"Shift", "<Shift>"},
    }};
    for (const auto& [name, gtk_name] : kModifiers) {
        if (core::equal_ignoring_ascii_case(token, name)) return std::string(gtk_name);
    }
    return {};
}

// Spells keys the way GTK names them. Single characters are lowercased (F gives f), and anything
// else, such as F5 or Tab, passes through for gtk_accelerator_parse to judge.
std::string key_name(std::string_view token) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kKeys{{
        {"Plus", "plus"},
        {"Minus", "minus"},
        {"Space", "space"},
        {"Enter", "Return"},
        {"Return", "Return"},
        {"Esc", "Escape"},
        {"Escape", "Escape"},
        {"Backspace", "BackSpace"},
    }};
    for (const auto& [name, gtk_name] : kKeys) {
        if (core::equal_ignoring_ascii_case(token, name)) return std::string(gtk_name);
    }
    // A literal + or - token is the key itself, as in Ctrl++.
    if (token == "+") return "plus";
    if (token == "-") return "minus";
    if (token.size() == 1) return std::string(1, core::ascii_lower(token[0]));
    return std::string(token);
}

}  // namespace

// Trace of "CmdOrCtrl+Shift+F": the tokens CmdOrCtrl and Shift have text after them and add
// <Control><Shift>, then F becomes the key f, giving "<Control><Shift>f". For "Ctrl++", the
// remainder "+" has no later '+', so its token is "+" and the result is "<Control>plus".
std::string gtk_accelerator_text(std::string_view accelerator) {
    std::string modifiers;
    std::string key;
    while (!accelerator.empty()) {
        const std::size_t plus = accelerator.find('+', 1);  // a leading '+' is the key itself
        const std::string_view token = accelerator.substr(0, plus);
        accelerator = plus == std::string_view::npos ? std::string_view() : accelerator.substr(plus + 1);
        // A modifier counts only when more text follows, so the last token is always read as the
        // key. When several tokens are not modifiers, the last one wins.
        if (std::string gtk_modifier = modifier(token); !gtk_modifier.empty() && !accelerator.empty()) {
            modifiers += gtk_modifier;
        } else {
            key = key_name(token);
        }
    }
    // Empty input yields empty text, which the menu builder treats as no shortcut.
    if (key.empty()) return {};
    return modifiers + key;
}

GtkWidget* build_menu_bar(GtkBackend& backend, WindowId window, const Menu& menu,
                          GtkAccelGroup* accelerators) {
    GtkWidget* bar = gtk_menu_bar_new();
    for (const Submenu& submenu : menu.submenus) {
        GtkWidget* top = gtk_menu_item_new_with_label(submenu.text.c_str());
        gtk_widget_set_sensitive(top, submenu.enabled);
        GtkWidget* items = gtk_menu_new();
        // Every submenu uses the window's one accelerator group, the group that create_window adds
        // to the window.
        gtk_menu_set_accel_group(GTK_MENU(items), accelerators);
        for (const MenuItem& item : submenu.items) {
            GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
            gtk_widget_set_sensitive(entry, item.enabled);
            if (item.accelerator) {
                guint key = 0;
                GdkModifierType modifiers{};
                const std::string text = gtk_accelerator_text(*item.accelerator);
                // Text that GTK cannot parse leaves key at 0, and the item then gets no shortcut.
                if (!text.empty()) gtk_accelerator_parse(text.c_str(), &key, &modifiers);
                if (key != 0) {
                    gtk_widget_add_accelerator(entry, "activate", accelerators, key, modifiers,
                                               GTK_ACCEL_VISIBLE);
                }
            }
            // Each connection owns a fresh ItemTarget, and free_target deletes it when the item is
            // destroyed together with the window.
            g_signal_connect_data(entry, "activate", G_CALLBACK(on_activate),
                                  new ItemTarget{&backend, window, item.id}, free_target, GConnectFlags{});
            gtk_menu_shell_append(GTK_MENU_SHELL(items), entry);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    return bar;
}

}  // namespace brelt::gtk
