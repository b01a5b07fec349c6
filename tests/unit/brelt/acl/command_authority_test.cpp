// The command authority on tables of its own: what it admits, what it refuses
// and the text of a refusal.

#include "brelt/acl/command_authority.h"

#include <gtest/gtest.h>

namespace {

using brelt::acl::CommandAuthority;
using brelt::acl::OriginKind;

TEST(CommandAuthority, RefusalText) {
    EXPECT_EQ(CommandAuthority::not_allowed_message("plugin:window|set_title"),
              "Command plugin:window|set_title not allowed by ACL");
}

// A default authority has no grants, so the window command is refused. The channel command and the
// app command "ping" still pass, since app commands go unchecked unless the table asks (see the
// last test).
TEST(CommandAuthority, DefaultAuthorityGrantsNothing) {
    const CommandAuthority authority;
    EXPECT_FALSE(authority.is_allowed({"plugin:window|title", "main", "main", {OriginKind::Local, nullptr}}));
    EXPECT_TRUE(authority.is_allowed({"plugin:__BRELT_CHANNEL__|fetch", "main", "main", {}}));
    EXPECT_TRUE(authority.is_allowed({"ping", "main", "main", {}}));
}

// Builds a grant that admits windows matching window and, when given, webviews matching webview.
// EXPECT_TRUE reports a pattern that does not compile.
brelt::acl::CommandGrant local_grant(const char* window, const char* webview = nullptr) {
    brelt::acl::CommandGrant grant;
    auto window_pattern = brelt::acl::LabelPattern::compile(window);
    EXPECT_TRUE(window_pattern);
    grant.window_labels.push_back(std::move(window_pattern).value());
    if (webview != nullptr) {
        auto webview_pattern = brelt::acl::LabelPattern::compile(webview);
        EXPECT_TRUE(webview_pattern);
        grant.webview_labels.push_back(std::move(webview_pattern).value());
    }
    return grant;
}

// The same grant listed under both allowed and denied still refuses the call, so a denial wins.
TEST(CommandAuthority, DeniedKeysAreRefusedWhateverTheGrants) {
    brelt::acl::AccessTable table;
    table.allowed["plugin:window|title"].push_back(local_grant("main"));
    table.denied["plugin:window|title"].push_back(local_grant("main"));
    const CommandAuthority authority({}, std::move(table));
    EXPECT_FALSE(authority.is_allowed({"plugin:window|title", "main", "main", {OriginKind::Local, nullptr}}));
}

// A call gives command, window label, webview label and origin. A match on either label is enough:
// window "other" with webview "side-1" passes through "side-*", and window "main" passes alone.
TEST(CommandAuthority, WebviewLabelsAlsoAdmit) {
    brelt::acl::AccessTable table;
    table.allowed["plugin:window|title"].push_back(local_grant("main", "side-*"));
    const CommandAuthority authority({}, std::move(table));
    EXPECT_TRUE(
        authority.is_allowed({"plugin:window|title", "other", "side-1", {OriginKind::Local, nullptr}}));
    EXPECT_TRUE(authority.is_allowed({"plugin:window|title", "main", "x", {OriginKind::Local, nullptr}}));
    EXPECT_FALSE(authority.is_allowed({"plugin:window|title", "other", "x", {OriginKind::Local, nullptr}}));
    // A Local grant never admits a Remote call.
    EXPECT_FALSE(
        authority.is_allowed({"plugin:window|title", "main", "main", {OriginKind::Remote, nullptr}}));
}

// With check_app_commands set, "ping" needs a grant. "splash" matches no grant, and "exit_app" has
// no entry at all, so both are refused.
TEST(CommandAuthority, CheckingApplicationCommandsResolvesThemToo) {
    brelt::acl::AccessTable table;
    table.check_app_commands = true;
    table.allowed["ping"].push_back(local_grant("main"));
    const CommandAuthority authority({}, std::move(table));
    EXPECT_TRUE(authority.check_app_commands());
    EXPECT_TRUE(authority.is_allowed({"ping", "main", "main", {OriginKind::Local, nullptr}}));
    EXPECT_FALSE(authority.is_allowed({"ping", "splash", "splash", {OriginKind::Local, nullptr}}));
    EXPECT_FALSE(authority.is_allowed({"exit_app", "main", "main", {OriginKind::Local, nullptr}}));
}

}  // namespace
