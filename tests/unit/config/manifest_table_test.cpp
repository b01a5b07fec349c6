// The manifests of the configuration and the expansion of references.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "brelt/acl/permission_manifest.h"
#include "config/permissions.h"

namespace {

using brelt::acl::Expansion;
using brelt::acl::ManifestTable;
using brelt::acl::ModuleCommand;
using brelt::acl::PermissionManifest;

class ManifestTableTest : public ::testing::Test {
protected:
    // Each test gets its own copy of the configuration's manifests, keyed by manifest name.
    const ManifestTable manifests = config::permission_manifests();

    const PermissionManifest& manifest(const std::string& key) const { return manifests.at(key); }

    // Lists a manifest's identifiers in the map's iteration order, which the ordering tests
    // compare.
    std::vector<std::string> identifiers(const std::string& key) const {
        std::vector<std::string> out;
        for (const auto& [identifier, entry] : manifest(key).permissions) out.push_back(identifier);
        return out;
    }

    // Gives the index of item in list, or the list's size when the item is absent.
    static std::ptrdiff_t position(const std::vector<std::string>& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) - list.begin();
    }

    // Expands a reference through the manifests. A failure is recorded with its error text, and an
    // empty Expansion is returned so the test continues to its own checks.
    Expansion expand(std::string_view reference) const {
        auto expansion = brelt::acl::expand_reference(manifests, reference);
        EXPECT_TRUE(expansion) << reference << ": " << (expansion ? "" : expansion.error());
        return expansion ? std::move(expansion).value() : Expansion{};
    }
};

// core holds no entries of its own, only a default group. Every other count is even because each
// command has one allow and one deny entry, so core:window's 152 entries cover 76 commands.
TEST_F(ManifestTableTest, HoldsTenManifestsWith318EntriesInByteOrder) {
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"core", 0},          {"core:app", 28},     {"core:event", 8},     {"core:image", 10},
        {"core:menu", 44},    {"core:path", 16},    {"core:resources", 2}, {"core:tray", 22},
        {"core:webview", 36}, {"core:window", 152},
    };
    std::vector<std::pair<std::string, std::size_t>> actual;
    std::size_t total = 0;
    for (const auto& [key, entry_manifest] : manifests) {
        actual.emplace_back(key, entry_manifest.permissions.size());
        total += entry_manifest.permissions.size();
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(total, 318u);
}

TEST_F(ManifestTableTest, EveryEntryFollowsTheNamingRule) {
    for (const auto& [key, entry_manifest] : manifests) {
        std::map<std::string, int> allowed_commands;
        std::map<std::string, int> denied_commands;
        for (const auto& [identifier, entry] : entry_manifest.permissions) {
            SCOPED_TRACE(key + " " + identifier);
            EXPECT_EQ(entry.identifier, identifier);
            // Each entry names exactly one command, on the allow or deny side chosen by its
            // prefix. permission_identifier must rebuild the identifier from that prefix and
            // command, so allow- with set_title gives allow-set-title.
            EXPECT_EQ(entry.allow_commands.size() + entry.deny_commands.size(), 1u);
            const bool allow = identifier.starts_with("allow-");
            const std::vector<std::string>& commands = allow ? entry.allow_commands : entry.deny_commands;
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(brelt::acl::permission_identifier(allow ? "allow-" : "deny-", commands[0]), identifier);
            // Counts each command on its side. Equal maps in which every count is 1 mean one allow
            // entry and one deny entry per command.
            ++(allow ? allowed_commands : denied_commands)[commands[0]];
            // No entry sets any of these optional parts.
            EXPECT_FALSE(entry.description || entry.allow_scope || entry.deny_scope || entry.platforms ||
                         entry.version);
        }
        // Each command has exactly one allowing and one denying entry.
        EXPECT_EQ(allowed_commands, denied_commands) << key;
        for (const auto& [command, count] : allowed_commands) EXPECT_EQ(count, 1) << key << " " << command;
        EXPECT_TRUE(entry_manifest.groups.empty()) << key;
        EXPECT_FALSE(entry_manifest.scope_schema) << key;
        // Every manifest, core included, has a default group named default with an empty
        // description.
        ASSERT_TRUE(entry_manifest.default_group) << key;
        EXPECT_EQ(entry_manifest.default_group->identifier, "default");
        EXPECT_EQ(entry_manifest.default_group->description, "");
    }
}

TEST_F(ManifestTableTest, ByteOrderPutsPrefixesFirstAndAllowBeforeDeny) {
    const std::vector<std::string> menu = identifiers("core:menu");
    // Byte order puts a prefix before its longer forms, so allow-remove comes before
    // allow-remove-at. allow-set-min-size comes before allow-set-minimizable because - sorts below
    // i.
    EXPECT_LT(position(menu, "allow-remove"), position(menu, "allow-remove-at"));
    EXPECT_LT(position(menu, "allow-set-as-window-menu"),
              position(menu, "allow-set-as-windows-menu-for-nsapp"));
    const std::vector<std::string> window = identifiers("core:window");
    EXPECT_EQ(window.front(), "allow-available-monitors");
    // With 76 commands, allow- entries fill indices 0 to 75 and deny- entries start at 76, since a
    // sorts below d.
    EXPECT_EQ(window[75], "allow-unminimize");
    EXPECT_EQ(window[76], "deny-available-monitors");
    EXPECT_EQ(window.back(), "deny-unminimize");
    EXPECT_LT(position(window, "allow-set-min-size"), position(window, "allow-set-minimizable"));
    EXPECT_LT(position(window, "allow-set-title"), position(window, "allow-set-title-bar-style"));
    for (const auto& [key, entry_manifest] : manifests) {
        const std::vector<std::string> ids = identifiers(key);
        const auto first_deny =
            std::find_if(ids.begin(), ids.end(), [](auto& id) { return id.starts_with("deny-"); });
        EXPECT_TRUE(std::all_of(first_deny, ids.end(), [](auto& id) { return id.starts_with("deny-"); }))
            << key;
        // The first deny- entry sits at half the size, so the allow- and deny- halves are equal in
        // every manifest. For core, which has no entries, both positions are 0.
        EXPECT_EQ(first_deny - ids.begin(), static_cast<std::ptrdiff_t>(ids.size() / 2)) << key;
    }
}

TEST_F(ManifestTableTest, WindowIdentifierLengths) {
    const auto& window = manifest("core:window").permissions;
    // Compares identifiers by length only: minmax_element returns the first shortest and the last
    // longest. The shortest length of nine matches deny-hide and deny-show, checked just below.
    const auto [shortest, longest] = std::minmax_element(
        window.begin(), window.end(), [](auto& a, auto& b) { return a.first.size() < b.first.size(); });
    EXPECT_EQ(shortest->first.size(), 9u);
    EXPECT_EQ(longest->first, "allow-set-visible-on-all-workspaces");
    EXPECT_EQ(longest->second.allow_commands, std::vector<std::string>{"set_visible_on_all_workspaces"});
    EXPECT_TRUE(window.contains("deny-hide") && window.contains("deny-show") &&
                window.contains("allow-hide"));
    // "default" names the default group only, never an entry.
    EXPECT_FALSE(window.contains("default"));
}

TEST_F(ManifestTableTest, DefaultGroupMembersKeepTheirStoredOrder) {
    // Group members keep their stored order and are not sorted. The window group starts with
    // allow-get-all-windows, although allow-available-monitors comes first among the window's
    // entries.
    EXPECT_EQ(manifest("core:app").default_group->members.front(), "allow-version");
    EXPECT_EQ(manifest("core:path").default_group->members.front(), "allow-resolve-directory");
    const std::vector<std::string>& window = manifest("core:window").default_group->members;
    // The window default group has 26 members, the same number as the window keys in the access
    // table.
    ASSERT_EQ(window.size(), 26u);
    EXPECT_EQ(window.front(), "allow-get-all-windows");
    EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
    // core's group holds references to the nine other default groups rather than entries, in this
    // order.
    const std::vector<std::string> core = {
        "core:path:default",      "core:event:default", "core:window:default",
        "core:webview:default",   "core:app:default",   "core:image:default",
        "core:resources:default", "core:menu:default",  "core:tray:default"};
    EXPECT_EQ(manifest("core").default_group->members, core);
}

TEST_F(ManifestTableTest, CoreDefaultReaches88AllowingEntries) {
    const Expansion expansion = expand("core:default");
    // The nine manifests contribute 7, 4, 5, 22, 8, 1, 11, 4 and 26 members, which sum to 88.
    // entries holds manifest and identifier pairs, while allowed and denied hold manifest and
    // command pairs.
    EXPECT_EQ(expansion.entries.size(), 88u);
    EXPECT_EQ(expansion.allowed.size(), 88u);
    EXPECT_TRUE(expansion.denied.empty());
    std::map<std::string, int> per_manifest;
    for (const ModuleCommand& entry : expansion.entries) {
        ++per_manifest[entry.manifest];
        EXPECT_TRUE(entry.command.starts_with("allow-")) << entry.command;
    }
    const std::map<std::string, int> expected = {
        {"core:app", 7},       {"core:event", 4}, {"core:image", 5},   {"core:menu", 22},  {"core:path", 8},
        {"core:resources", 1}, {"core:tray", 11}, {"core:webview", 4}, {"core:window", 26}};
    EXPECT_EQ(per_manifest, expected);
    // The members follow core's group order: path first.
    EXPECT_EQ(expansion.entries.front(), (ModuleCommand{"core:path", "allow-resolve-directory"}));
    // Counts how often a manifest and command pair is allowed, so a duplicate would show as 2.
    const auto allows = [&](const char* manifest_key, const char* command) {
        return std::count(expansion.allowed.begin(), expansion.allowed.end(),
                          ModuleCommand{manifest_key, command});
    };
    // core:default gives webview four commands, none of them clear_all_browsing_data, while the
    // access table grants five webview keys including it.
    EXPECT_EQ(allows("core:webview", "clear_all_browsing_data"), 0);
    EXPECT_EQ(allows("core:resources", "close"), 1);
    EXPECT_EQ(allows("core:window", "close"), 0);
    // internal_toggle_maximize is allowed but toggle_maximize is not. The window's close is also
    // excluded while resources' close is allowed.
    EXPECT_EQ(allows("core:window", "internal_toggle_maximize"), 1);
    EXPECT_EQ(allows("core:window", "toggle_maximize"), 0);
    EXPECT_EQ(allows("core:window", "title"), 1);
    EXPECT_EQ(allows("core:window", "set_title"), 0);
}

TEST_F(ManifestTableTest, BareMembersNameTheEntryOfTheirOwnManifest) {
    // "allow-is-enabled" stands in core:menu and core:window; the window's group means its own.
    const Expansion window = expand("core:window:default");
    // A bare member such as allow-is-enabled resolves in the manifest whose group lists it. The
    // window group therefore yields core:window is_enabled exactly once and nothing from
    // core:menu.
    EXPECT_EQ(
        std::count(window.allowed.begin(), window.allowed.end(), ModuleCommand{"core:window", "is_enabled"}),
        1);
    EXPECT_TRUE(std::all_of(window.allowed.begin(), window.allowed.end(),
                            [](const ModuleCommand& c) { return c.manifest == "core:window"; }));
    // Identifiers that several manifests hold, each as an entry of its own.
    const std::map<std::string, std::set<std::string>> shared = {
        {"allow-new", {"core:image", "core:menu", "core:tray"}},
        {"deny-new", {"core:image", "core:menu", "core:tray"}},
        {"allow-set-icon", {"core:menu", "core:tray", "core:window"}},
        {"allow-close", {"core:resources", "core:window"}},
        {"allow-is-enabled", {"core:menu", "core:window"}},
        {"deny-set-enabled", {"core:menu", "core:window"}},
        {"allow-set-title", {"core:tray", "core:window"}},
    };
    // For each identifier, collects the manifests that hold it, showing that each holder keeps a
    // separate entry.
    for (const auto& [identifier, holders] : shared) {
        std::set<std::string> actual;
        for (const auto& [key, entry_manifest] : manifests) {
            if (entry_manifest.permissions.contains(identifier)) actual.insert(key);
        }
        EXPECT_EQ(actual, holders) << identifier;
    }
    // The identifier held by core:tray carries its own list of allowed commands.
    EXPECT_EQ(manifest("core:tray").permissions.at("allow-set-icon").allow_commands,
              std::vector<std::string>{"set_icon"});
}

// A manifest:identifier reference expands to that single entry. An allow entry fills only allowed,
// and a deny entry fills only denied.
TEST_F(ManifestTableTest, SingleEntryReferences) {
    const Expansion clear = expand("core:webview:allow-clear-all-browsing-data");
    EXPECT_EQ(clear.allowed, (std::vector<ModuleCommand>{{"core:webview", "clear_all_browsing_data"}}));
    const Expansion deny_close = expand("core:window:deny-close");
    EXPECT_TRUE(deny_close.allowed.empty());
    EXPECT_EQ(deny_close.denied, (std::vector<ModuleCommand>{{"core:window", "close"}}));
}

}  // namespace
