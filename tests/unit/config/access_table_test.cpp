// The access table that the configuration builds from its manifests.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/kiosk_origin.h"
#include "config/permissions.h"

namespace {

using brelt::acl::AccessTable;
using brelt::acl::OriginKind;

// Builds the table for the given origin from the configuration's manifests. On failure the EXPECT
// records the error text and an empty table is returned, so the calling test keeps going and fails
// on its own checks.
AccessTable build(std::string_view kiosk_origin) {
    auto table = config::access_table(kiosk_origin, config::permission_manifests());
    EXPECT_TRUE(table) << (table ? "" : table.error());
    return table ? std::move(table).value() : AccessTable{};
}

// Turns a module and its command names into table keys of the form plugin:module|command. For
// example, keys_of("event", {"emit"}) gives {"plugin:event|emit"}.
std::set<std::string> keys_of(const char* module, std::initializer_list<const char*> commands) {
    std::set<std::string> keys;
    for (const char* command : commands) keys.insert(std::string("plugin:") + module + "|" + command);
    return keys;
}

// The per-module counts are 7, 4, 5, 22, 8, 1, 11, 5 and 26, which sum to 89. With three grants
// per key that makes 89 × 3 = 267.
TEST(AccessTable, Grants89CommandsThreeTimesEach) {
    const AccessTable table = build(config::KIOSK_ORIGIN);
    std::set<std::string> expected;
    for (const auto& module_keys : {
             keys_of("app", {"brelt_version", "bundle_type", "identifier", "name", "register_listener",
                             "remove_listener", "version"}),
             keys_of("event", {"emit", "emit_to", "listen", "unlisten"}),
             keys_of("image", {"from_bytes", "from_path", "new", "rgba", "size"}),
             keys_of("menu", {"append",
                              "create_default",
                              "get",
                              "insert",
                              "is_checked",
                              "is_enabled",
                              "items",
                              "new",
                              "popup",
                              "prepend",
                              "remove",
                              "remove_at",
                              "set_accelerator",
                              "set_as_app_menu",
                              "set_as_help_menu_for_nsapp",
                              "set_as_window_menu",
                              "set_as_windows_menu_for_nsapp",
                              "set_checked",
                              "set_enabled",
                              "set_icon",
                              "set_text",
                              "text"}),
             keys_of("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                              "resolve_directory"}),
             keys_of("resources", {"close"}),
             keys_of("tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                              "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title",
                              "set_tooltip", "set_visible"}),
             keys_of("webview", {"clear_all_browsing_data", "get_all_webviews", "internal_toggle_devtools",
                                 "webview_position", "webview_size"}),
             keys_of("window", {"available_monitors",
                                "current_monitor",
                                "cursor_position",
                                "get_all_windows",
                                "inner_position",
                                "inner_size",
                                "internal_toggle_maximize",
                                "is_always_on_top",
                                "is_closable",
                                "is_decorated",
                                "is_enabled",
                                "is_focused",
                                "is_fullscreen",
                                "is_maximizable",
                                "is_maximized",
                                "is_minimizable",
                                "is_minimized",
                                "is_resizable",
                                "is_visible",
                                "monitor_from_point",
                                "outer_position",
                                "outer_size",
                                "primary_monitor",
                                "scale_factor",
                                "theme",
                                "title"}),
         }) {
        expected.insert(module_keys.begin(), module_keys.end());
    }
    // Checks the expected list itself: a duplicate in the literals collapses in the set and
    // shrinks this count, so it shows up here rather than as a mismatch against the table.
    ASSERT_EQ(expected.size(), 89u);

    std::set<std::string> actual;
    std::size_t grants = 0;
    // allowed maps each key to its list of grants. One pass collects the keys and sums the grants,
    // giving both counts checked below.
    for (const auto& [key, key_grants] : table.allowed) {
        actual.insert(key);
        grants += key_grants.size();
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(grants, 267u);
    // Nothing is denied, no scope is attached per command or globally, and application commands
    // are left unchecked.
    EXPECT_TRUE(table.denied.empty());
    EXPECT_TRUE(table.command_scopes.empty());
    EXPECT_TRUE(table.global_scopes.empty());
    EXPECT_FALSE(table.check_app_commands);
}

// The grants keep a fixed order: index 0 is the local origin with no URL pattern, 1 the kiosk
// origin and 2 the development origin on localhost port 8081. The admission tests index grants by
// these positions. Every grant is limited to the window labelled main, names no webview label and
// carries no scope id.
TEST(AccessTable, EveryCommandHasTheSameThreeGrants) {
    const AccessTable table = build(config::KIOSK_ORIGIN);
    for (const auto& [key, grants] : table.allowed) {
        SCOPED_TRACE(key);
        ASSERT_EQ(grants.size(), 3u);
        EXPECT_EQ(grants[0].origin.kind(), OriginKind::Local);
        EXPECT_EQ(grants[0].origin.url_pattern(), nullptr);
        EXPECT_EQ(grants[1].origin.kind(), OriginKind::Remote);
        EXPECT_EQ(grants[1].origin.pattern_text(), config::KIOSK_ORIGIN);
        EXPECT_EQ(grants[2].origin.kind(), OriginKind::Remote);
        EXPECT_EQ(grants[2].origin.pattern_text(), "http://localhost:8081");
        for (const brelt::acl::CommandGrant& grant : grants) {
            ASSERT_EQ(grant.window_labels.size(), 1u);
            EXPECT_EQ(grant.window_labels[0].text(), "main");
            EXPECT_TRUE(grant.webview_labels.empty());
            EXPECT_FALSE(grant.scope_id);
        }
    }
}

// Remote origins give only a scheme, a host and an optional port, and the compiled pattern fills
// the other parts with *. An origin without a port keeps the port as the empty string, not a
// wildcard, and the admission tests show that such an origin refuses port 8443.
TEST(AccessTable, RemotePatternsTakeTheWildcardDefaults) {
    const AccessTable table = build(config::KIOSK_ORIGIN);
    const auto& grants = table.allowed.at("plugin:window|title");
    const brelt::urlpattern::UrlPattern& kiosk = *grants[1].origin.url_pattern();
    EXPECT_EQ(kiosk.protocol(), "https");
    EXPECT_EQ(kiosk.hostname(), "pos.zelpoparvel.app");
    EXPECT_EQ(kiosk.port(), "");
    EXPECT_EQ(kiosk.pathname(), "*");
    EXPECT_EQ(kiosk.search(), "*");
    EXPECT_EQ(kiosk.hash(), "*");
    const brelt::urlpattern::UrlPattern& development = *grants[2].origin.url_pattern();
    EXPECT_EQ(development.protocol(), "http");
    EXPECT_EQ(development.hostname(), "localhost");
    EXPECT_EQ(development.port(), "8081");
    EXPECT_EQ(development.pathname(), "*");
    // Each grant compiled its own pattern.
    EXPECT_NE(grants[1].origin.url_pattern(), table.allowed.at("plugin:app|name")[1].origin.url_pattern());
}

TEST(AccessTable, ExplicitRootPathnameStillMeansAnyPath) {
    auto pattern = brelt::acl::compile_remote_url_pattern("https://example.com/");
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->pathname(), "*");
    auto with_path = brelt::acl::compile_remote_url_pattern("https://example.com/app/page?x=1");
    ASSERT_TRUE(with_path);
    EXPECT_EQ(with_path->pathname(), "/app/page");
    EXPECT_EQ(with_path->search(), "x=1");
    EXPECT_EQ(with_path->hash(), "*");
}

// Each of these origins fails to parse or compile. One bad origin makes access_table fail as a
// whole rather than leaving that grant out.
TEST(AccessTable, AnOriginThatDoesNotCompileFailsTheBuild) {
    for (const char* origin : {"not an absolute url", "https://exa mple.com", "https://example.com:99999",
                               "(https://example.com"}) {
        EXPECT_FALSE(config::access_table(origin, config::permission_manifests())) << origin;
    }
}

}  // namespace
