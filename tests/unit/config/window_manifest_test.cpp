// What the window module's manifest means: which window commands its default
// group allows, and so the access table grants to pages, and that every other
// window command has its two entries yet is granted nowhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "brelt/acl/permission_manifest.h"
#include "config/kiosk_origin.h"
#include "config/permissions.h"

namespace {

using brelt::acl::Expansion;
using brelt::acl::ModuleCommand;

constexpr std::string_view kWindow = "core:window";

// The commands that the default group allows, in the order of its members:
// the queries, then the drag region's double-click maximise toggle.
constexpr std::string_view kGranted[] = {
    "get_all_windows",    "scale_factor",
    "inner_position",     "outer_position",
    "inner_size",         "outer_size",
    "is_fullscreen",      "is_minimized",
    "is_maximized",       "is_focused",
    "is_decorated",       "is_resizable",
    "is_maximizable",     "is_minimizable",
    "is_closable",        "is_visible",
    "is_enabled",         "title",
    "current_monitor",    "primary_monitor",
    "monitor_from_point", "available_monitors",
    "cursor_position",    "theme",
    "is_always_on_top",   "internal_toggle_maximize",
};

// The commands that change a window, besides the "set_" ones: never granted.
constexpr std::string_view kUngrantedActions[] = {
    "center",
    "close",
    "create",
    "destroy",
    "hide",
    "maximize",
    "minimize",
    "request_user_attention",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};

template <std::size_t N>
bool holds(const std::string_view (&list)[N], std::string_view item) {
    return std::find(std::begin(list), std::end(list), item) != std::end(list);
}

class WindowManifest : public ::testing::Test {
protected:
    const brelt::acl::ManifestTable manifests = config::permission_manifests();
    const brelt::acl::PermissionManifest& window = manifests.at(std::string(kWindow));

    Expansion expand(const std::string& reference) const {
        auto expansion = brelt::acl::expand_reference(manifests, reference);
        EXPECT_TRUE(expansion) << reference << ": " << (expansion ? "" : expansion.error());
        return expansion ? std::move(expansion).value() : Expansion{};
    }

    // The window commands, from the manifest's allowing entries, in their order.
    std::vector<std::string> named_commands() const {
        std::vector<std::string> commands;
        for (const auto& [identifier, entry] : window.permissions) {
            if (identifier.starts_with("allow-"))
                commands.insert(commands.end(), entry.allow_commands.begin(), entry.allow_commands.end());
        }
        return commands;
    }
};

TEST_F(WindowManifest, DefaultGroupAllowsTheQueriesAndTheMaximiseToggle) {
    ASSERT_TRUE(window.default_group);
    const brelt::acl::PermissionGroup& group = *window.default_group;
    EXPECT_EQ(group.identifier, "default");
    EXPECT_EQ(group.description, "");
    // Bare references to the manifest's own allowing entries, none into another manifest.
    for (const std::string& member : group.members) {
        EXPECT_TRUE(member.starts_with("allow-")) << member;
        EXPECT_EQ(member.find(':'), std::string::npos) << member;
        EXPECT_TRUE(window.permissions.contains(member)) << member;
    }

    const Expansion expansion = expand("core:window:default");
    std::vector<ModuleCommand> members;
    for (const std::string& member : group.members) members.push_back({std::string(kWindow), member});
    EXPECT_EQ(expansion.entries, members);
    std::vector<ModuleCommand> granted;
    for (const std::string_view command : kGranted)
        granted.push_back({std::string(kWindow), std::string(command)});
    ASSERT_EQ(granted.size(), 26u);
    EXPECT_EQ(expansion.allowed, granted);
    EXPECT_TRUE(expansion.denied.empty());
}

TEST_F(WindowManifest, GrantsNoWindowCommandOutsideTheDefaultGroup) {
    auto table = config::access_table(config::KIOSK_ORIGIN, manifests);
    ASSERT_TRUE(table) << table.error();
    const std::vector<std::string> commands = named_commands();
    ASSERT_EQ(commands.size(), 76u);
    // Each command is a granted one, a listed action or a setter, and only the first has a key.
    std::size_t setters = 0;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const bool granted = holds(kGranted, command);
        const bool setter = command.starts_with("set_");
        setters += setter ? 1 : 0;
        EXPECT_EQ(int{granted} + int{holds(kUngrantedActions, command)} + int{setter}, 1);
        EXPECT_EQ(table->allowed.contains("plugin:window|" + command), granted);
    }
    EXPECT_EQ(setters, 36u);
    auto named = [&](std::string_view command) {
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    };
    EXPECT_TRUE(std::all_of(std::begin(kGranted), std::end(kGranted), named));
    EXPECT_TRUE(std::all_of(std::begin(kUngrantedActions), std::end(kUngrantedActions), named));
    for (const char* refused : {"set_title", "set_theme", "set_fullscreen", "close", "start_dragging",
                                "toggle_maximize", "maximize", "unmaximize"}) {
        EXPECT_FALSE(table->allowed.contains(std::string("plugin:window|") + refused)) << refused;
    }
}

TEST_F(WindowManifest, EachCommandHasOneAllowingAndOneDenyingEntryInCommandOrder) {
    // Both halves name the same commands, in the byte order of the command names.
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
    for (const auto& [identifier, entry] : window.permissions) {
        const bool allow = identifier.starts_with("allow-");
        const std::vector<std::string>& commands = allow ? entry.allow_commands : entry.deny_commands;
        ASSERT_EQ(commands.size(), 1u) << identifier;
        (allow ? allowed : denied).push_back(commands[0]);
    }
    EXPECT_EQ(allowed, denied);
    EXPECT_TRUE(std::is_sorted(allowed.begin(), allowed.end()));
    EXPECT_EQ(std::adjacent_find(allowed.begin(), allowed.end()), allowed.end());
    EXPECT_EQ(window.permissions.size(), 2 * allowed.size());

    // Referred to from outside, each entry stands for its one command.
    for (const std::string& command : allowed) {
        SCOPED_TRACE(command);
        const std::vector<ModuleCommand> only{{std::string(kWindow), command}};
        const Expansion allow = expand("core:window:" + brelt::acl::permission_identifier("allow-", command));
        EXPECT_EQ(allow.allowed, only);
        EXPECT_TRUE(allow.denied.empty());
        const Expansion deny = expand("core:window:" + brelt::acl::permission_identifier("deny-", command));
        EXPECT_TRUE(deny.allowed.empty());
        EXPECT_EQ(deny.denied, only);
    }
}

}  // namespace
