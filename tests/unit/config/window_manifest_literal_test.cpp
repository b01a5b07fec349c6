// The window module's manifest written out entry by entry; the manifest
// generated from the command list by the naming rule must equal it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/permissions.h"

namespace {

// One written-out permission entry: its identifier and the commands it allows and denies. Each row
// fills exactly one of the two lists with a single command, and leaves the other list empty.
struct LiteralEntry {
    // The entry's name. It also serves as the key under which the entry is stored in the manifest.
    const char* identifier;
    // Holds the one command for an "allow-" row and is empty for a "deny-" row. For example,
    // "allow-close" holds {"close"}.
    std::vector<std::string> allow_commands;
    // The mirror of the allow list: it holds the one command for a "deny-" row and is empty for an
    // "allow-" row.
    std::vector<std::string> deny_commands;
};

// Holds every "allow-" row, then every "deny-" row, with both halves naming the same commands in
// the same order. The row order is not cosmetic: the test walks the generated manifest's entries
// alongside these rows. A row inserted out of place fails that walk even when the set of entries
// is right.
const LiteralEntry kWindowEntries[] = {
    {"allow-available-monitors", {"available_monitors"}, {}},
    {"allow-center", {"center"}, {}},
    {"allow-close", {"close"}, {}},
    {"allow-create", {"create"}, {}},
    {"allow-current-monitor", {"current_monitor"}, {}},
    {"allow-cursor-position", {"cursor_position"}, {}},
    {"allow-destroy", {"destroy"}, {}},
    {"allow-get-all-windows", {"get_all_windows"}, {}},
    {"allow-hide", {"hide"}, {}},
    {"allow-inner-position", {"inner_position"}, {}},
    {"allow-inner-size", {"inner_size"}, {}},
    {"allow-internal-toggle-maximize", {"internal_toggle_maximize"}, {}},
    {"allow-is-always-on-top", {"is_always_on_top"}, {}},
    {"allow-is-closable", {"is_closable"}, {}},
    {"allow-is-decorated", {"is_decorated"}, {}},
    {"allow-is-enabled", {"is_enabled"}, {}},
    {"allow-is-focused", {"is_focused"}, {}},
    {"allow-is-fullscreen", {"is_fullscreen"}, {}},
    {"allow-is-maximizable", {"is_maximizable"}, {}},
    {"allow-is-maximized", {"is_maximized"}, {}},
    {"allow-is-minimizable", {"is_minimizable"}, {}},
    {"allow-is-minimized", {"is_minimized"}, {}},
    {"allow-is-resizable", {"is_resizable"}, {}},
    {"allow-is-visible", {"is_visible"}, {}},
    {"allow-maximize", {"maximize"}, {}},
    {"allow-minimize", {"minimize"}, {}},
    {"allow-monitor-from-point", {"monitor_from_point"}, {}},
    {"allow-outer-position", {"outer_position"}, {}},
    {"allow-outer-size", {"outer_size"}, {}},
    {"allow-primary-monitor", {"primary_monitor"}, {}},
    {"allow-request-user-attention", {"request_user_attention"}, {}},
    {"allow-scale-factor", {"scale_factor"}, {}},
    {"allow-set-always-on-bottom", {"set_always_on_bottom"}, {}},
    {"allow-set-always-on-top", {"set_always_on_top"}, {}},
    {"allow-set-background-color", {"set_background_color"}, {}},
    {"allow-set-badge-count", {"set_badge_count"}, {}},
    {"allow-set-badge-label", {"set_badge_label"}, {}},
    {"allow-set-closable", {"set_closable"}, {}},
    {"allow-set-content-protected", {"set_content_protected"}, {}},
    {"allow-set-cursor-grab", {"set_cursor_grab"}, {}},
    {"allow-set-cursor-icon", {"set_cursor_icon"}, {}},
    {"allow-set-cursor-position", {"set_cursor_position"}, {}},
    {"allow-set-cursor-visible", {"set_cursor_visible"}, {}},
    {"allow-set-decorations", {"set_decorations"}, {}},
    {"allow-set-effects", {"set_effects"}, {}},
    {"allow-set-enabled", {"set_enabled"}, {}},
    {"allow-set-focus", {"set_focus"}, {}},
    {"allow-set-focusable", {"set_focusable"}, {}},
    {"allow-set-fullscreen", {"set_fullscreen"}, {}},
    {"allow-set-icon", {"set_icon"}, {}},
    {"allow-set-ignore-cursor-events", {"set_ignore_cursor_events"}, {}},
    {"allow-set-max-size", {"set_max_size"}, {}},
    {"allow-set-maximizable", {"set_maximizable"}, {}},
    {"allow-set-min-size", {"set_min_size"}, {}},
    {"allow-set-minimizable", {"set_minimizable"}, {}},
    {"allow-set-overlay-icon", {"set_overlay_icon"}, {}},
    {"allow-set-position", {"set_position"}, {}},
    {"allow-set-progress-bar", {"set_progress_bar"}, {}},
    {"allow-set-resizable", {"set_resizable"}, {}},
    {"allow-set-shadow", {"set_shadow"}, {}},
    {"allow-set-simple-fullscreen", {"set_simple_fullscreen"}, {}},
    {"allow-set-size", {"set_size"}, {}},
    {"allow-set-size-constraints", {"set_size_constraints"}, {}},
    {"allow-set-skip-taskbar", {"set_skip_taskbar"}, {}},
    {"allow-set-theme", {"set_theme"}, {}},
    {"allow-set-title", {"set_title"}, {}},
    {"allow-set-title-bar-style", {"set_title_bar_style"}, {}},
    {"allow-set-visible-on-all-workspaces", {"set_visible_on_all_workspaces"}, {}},
    {"allow-show", {"show"}, {}},
    {"allow-start-dragging", {"start_dragging"}, {}},
    {"allow-start-resize-dragging", {"start_resize_dragging"}, {}},
    {"allow-theme", {"theme"}, {}},
    {"allow-title", {"title"}, {}},
    {"allow-toggle-maximize", {"toggle_maximize"}, {}},
    {"allow-unmaximize", {"unmaximize"}, {}},
    {"allow-unminimize", {"unminimize"}, {}},
    {"deny-available-monitors", {}, {"available_monitors"}},
    {"deny-center", {}, {"center"}},
    {"deny-close", {}, {"close"}},
    {"deny-create", {}, {"create"}},
    {"deny-current-monitor", {}, {"current_monitor"}},
    {"deny-cursor-position", {}, {"cursor_position"}},
    {"deny-destroy", {}, {"destroy"}},
    {"deny-get-all-windows", {}, {"get_all_windows"}},
    {"deny-hide", {}, {"hide"}},
    {"deny-inner-position", {}, {"inner_position"}},
    {"deny-inner-size", {}, {"inner_size"}},
    {"deny-internal-toggle-maximize", {}, {"internal_toggle_maximize"}},
    {"deny-is-always-on-top", {}, {"is_always_on_top"}},
    {"deny-is-closable", {}, {"is_closable"}},
    {"deny-is-decorated", {}, {"is_decorated"}},
    {"deny-is-enabled", {}, {"is_enabled"}},
    {"deny-is-focused", {}, {"is_focused"}},
    {"deny-is-fullscreen", {}, {"is_fullscreen"}},
    {"deny-is-maximizable", {}, {"is_maximizable"}},
    {"deny-is-maximized", {}, {"is_maximized"}},
    {"deny-is-minimizable", {}, {"is_minimizable"}},
    {"deny-is-minimized", {}, {"is_minimized"}},
    {"deny-is-resizable", {}, {"is_resizable"}},
    {"deny-is-visible", {}, {"is_visible"}},
    {"deny-maximize", {}, {"maximize"}},
    {"deny-minimize", {}, {"minimize"}},
    {"deny-monitor-from-point", {}, {"monitor_from_point"}},
    {"deny-outer-position", {}, {"outer_position"}},
    {"deny-outer-size", {}, {"outer_size"}},
    {"deny-primary-monitor", {}, {"primary_monitor"}},
    {"deny-request-user-attention", {}, {"request_user_attention"}},
    {"deny-scale-factor", {}, {"scale_factor"}},
    {"deny-set-always-on-bottom", {}, {"set_always_on_bottom"}},
    {"deny-set-always-on-top", {}, {"set_always_on_top"}},
    {"deny-set-background-color", {}, {"set_background_color"}},
    {"deny-set-badge-count", {}, {"set_badge_count"}},
    {"deny-set-badge-label", {}, {"set_badge_label"}},
    {"deny-set-closable", {}, {"set_closable"}},
    {"deny-set-content-protected", {}, {"set_content_protected"}},
    {"deny-set-cursor-grab", {}, {"set_cursor_grab"}},
    {"deny-set-cursor-icon", {}, {"set_cursor_icon"}},
    {"deny-set-cursor-position", {}, {"set_cursor_position"}},
    {"deny-set-cursor-visible", {}, {"set_cursor_visible"}},
    {"deny-set-decorations", {}, {"set_decorations"}},
    {"deny-set-effects", {}, {"set_effects"}},
    {"deny-set-enabled", {}, {"set_enabled"}},
    {"deny-set-focus", {}, {"set_focus"}},
    {"deny-set-focusable", {}, {"set_focusable"}},
    {"deny-set-fullscreen", {}, {"set_fullscreen"}},
    {"deny-set-icon", {}, {"set_icon"}},
    {"deny-set-ignore-cursor-events", {}, {"set_ignore_cursor_events"}},
    {"deny-set-max-size", {}, {"set_max_size"}},
    {"deny-set-maximizable", {}, {"set_maximizable"}},
    {"deny-set-min-size", {}, {"set_min_size"}},
    {"deny-set-minimizable", {}, {"set_minimizable"}},
    {"deny-set-overlay-icon", {}, {"set_overlay_icon"}},
    {"deny-set-position", {}, {"set_position"}},
    {"deny-set-progress-bar", {}, {"set_progress_bar"}},
    {"deny-set-resizable", {}, {"set_resizable"}},
    {"deny-set-shadow", {}, {"set_shadow"}},
    {"deny-set-simple-fullscreen", {}, {"set_simple_fullscreen"}},
    {"deny-set-size", {}, {"set_size"}},
    {"deny-set-size-constraints", {}, {"set_size_constraints"}},
    {"deny-set-skip-taskbar", {}, {"set_skip_taskbar"}},
    {"deny-set-theme", {}, {"set_theme"}},
    {"deny-set-title", {}, {"set_title"}},
    {"deny-set-title-bar-style", {}, {"set_title_bar_style"}},
    {"deny-set-visible-on-all-workspaces", {}, {"set_visible_on_all_workspaces"}},
    {"deny-show", {}, {"show"}},
    {"deny-start-dragging", {}, {"start_dragging"}},
    {"deny-start-resize-dragging", {}, {"start_resize_dragging"}},
    {"deny-theme", {}, {"theme"}},
    {"deny-title", {}, {"title"}},
    {"deny-toggle-maximize", {}, {"toggle_maximize"}},
    {"deny-unmaximize", {}, {"unmaximize"}},
    {"deny-unminimize", {}, {"unminimize"}},
};

// The default group's members, in group order rather than sorted order. They are copied in this
// order into the literal group, so the comparison with the generated manifest also checks the
// member order. Every name here is the identifier of an "allow-" row above.
const char* const kWindowDefaultMembers[] = {
    "allow-get-all-windows",    "allow-scale-factor",
    "allow-inner-position",     "allow-outer-position",
    "allow-inner-size",         "allow-outer-size",
    "allow-is-fullscreen",      "allow-is-minimized",
    "allow-is-maximized",       "allow-is-focused",
    "allow-is-decorated",       "allow-is-resizable",
    "allow-is-maximizable",     "allow-is-minimizable",
    "allow-is-closable",        "allow-is-visible",
    "allow-is-enabled",         "allow-title",
    "allow-current-monitor",    "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position",    "allow-theme",
    "allow-is-always-on-top",   "allow-internal-toggle-maximize",
};

// Builds the expected manifest from the two tables, compares it whole with the generated
// "core:window" manifest, and then checks the generated entries' iteration order row by row.
TEST(WindowManifest, EqualsItsWrittenOutForm) {
    // Filled only from the tables; it is used just as the expected value in the comparison below.
    brelt::acl::PermissionManifest literal;
    for (const LiteralEntry& row : kWindowEntries) {
        brelt::acl::PermissionEntry entry;
        entry.identifier = row.identifier;
        entry.allow_commands = row.allow_commands;
        entry.deny_commands = row.deny_commands;
        // The entry is keyed by its own identifier, so each map key and each entry's identifier
        // field always agree.
        literal.permissions.emplace(row.identifier, std::move(entry));
    }
    brelt::acl::PermissionGroup group;
    // The group identifier has to be "default" for the whole-manifest equality to hold. The
    // group's description is left at its default value.
    group.identifier = "default";
    // Copies the members in array order, from the first pointer to one past the last.
    group.members.assign(std::begin(kWindowDefaultMembers), std::end(kWindowDefaultMembers));
    literal.default_group = std::move(group);
    // Two entries for each of the 76 window commands gives 152. An ASSERT stops the test here, so
    // a row dropped or added shows up as a count mismatch instead of a long diff in the comparison
    // below.
    ASSERT_EQ(literal.permissions.size(), 152u);

    // The same table of manifests that the application uses; "core:window" is the key under which
    // the window module's manifest is looked up.
    const brelt::acl::ManifestTable manifests = config::permission_manifests();
    const brelt::acl::PermissionManifest& generated = manifests.at("core:window");
    // Checks that the entries and the default group match in content. The loop that follows adds
    // the check on the order in which the generated entries are walked.
    EXPECT_EQ(generated, literal);

    // The written-out rows are in the map's order too: allow half, then deny half.
    auto entry = generated.permissions.begin();
    // Steps through the generated entries in iteration order while walking the rows in table
    // order. Extra generated entries past the last row are not caught here; the equality check
    // above already rejects them.
    for (const LiteralEntry& row : kWindowEntries) {
        // Stops the test before the end iterator could be dereferenced when the generated manifest
        // has fewer entries than there are rows.
        ASSERT_NE(entry, generated.permissions.end());
        // Checks position by position. For example, the first generated key must be
        // "allow-available-monitors", and the key right after the last "allow-" row must be
        // "deny-available-monitors".
        EXPECT_EQ(entry->first, row.identifier);
        ++entry;
    }
}

}  // namespace
