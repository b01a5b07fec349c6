/*
 * Answers whether one command call is admitted by a table that stays fixed after construction.
 * is_allowed and resolve each take the mutex and hand over to resolve_locked, which must only run
 * with it held. The mutex lives behind a unique_ptr, which keeps the authority movable.
 */
#include "brelt/acl/command_authority.h"

namespace brelt::acl {

CommandAuthority::CommandAuthority(ManifestTable manifests, AccessTable access_table)
    : manifests_(std::move(manifests)), access_table_(std::move(access_table)) {}

bool CommandAuthority::is_allowed(const CommandScope& call) const {
    const bool framework_command = call.key.starts_with(kFrameworkCommandPrefix);
    // The fetch command is answered before the lock is taken, so it never waits on other
    // decisions.
    if (framework_command && call.key == kChannelFetchCommand) return true;
    std::lock_guard guard(*lock_);
    if (!framework_command && !access_table_.check_app_commands) return true;
    return resolve_locked(call).has_value();
}

std::optional<std::vector<const CommandGrant*>> CommandAuthority::resolve(const CommandScope& call) const {
    std::lock_guard guard(*lock_);
    return resolve_locked(call);
}

std::optional<std::vector<const CommandGrant*>> CommandAuthority::resolve_locked(
    const CommandScope& call) const {
    // A deny of the key wins over every allow, whatever the call's labels or origin.
    if (access_table_.denied.contains(call.key)) return std::nullopt;
    const auto grants = access_table_.allowed.find(call.key);
    if (grants == access_table_.allowed.end()) return std::nullopt;
    std::vector<const CommandGrant*> matching;
    for (const CommandGrant& grant : grants->second) {
        if (grant.matches(call)) matching.push_back(&grant);
    }
    if (matching.empty()) return std::nullopt;
    return matching;
}

std::string CommandAuthority::not_allowed_message(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace brelt::acl
