/*
 * Builds permission manifests and expands references into them. manifest_from_commands makes one
 * allow and one deny entry per command plus a default group. split_reference divides a reference
 * into manifest key and identifier. expand_reference runs one Expander, which resolves the
 * reference to an entry or group and recurses through group members. It collects the reached
 * entries and the commands they allow and deny, each once, in first-reach order.
 */
#include "brelt/acl/permission_manifest.h"

#include <algorithm>
#include <set>

namespace brelt::acl {

std::string permission_identifier(std::string_view prefix, std::string_view command) {
    std::string identifier(prefix);
    identifier += command;
    // Only the command part is rewritten, so the prefix keeps its own "-": "allow-" with
    // "set_title" gives "allow-set-title".
    std::replace(identifier.begin() + static_cast<std::ptrdiff_t>(prefix.size()), identifier.end(), '_', '-');
    return identifier;
}

PermissionManifest manifest_from_commands(std::span<const std::string_view> commands,
                                          std::span<const std::string_view> default_members) {
    PermissionManifest manifest;
    for (const std::string_view command : commands) {
        PermissionEntry allow;
        allow.identifier = permission_identifier("allow-", command);
        allow.allow_commands.emplace_back(command);
        PermissionEntry deny;
        deny.identifier = permission_identifier("deny-", command);
        deny.deny_commands.emplace_back(command);
        // Keys are copied first so that each map key does not depend on the order in which
        // emplace's arguments are moved from.
        std::string allow_key = allow.identifier;
        std::string deny_key = deny.identifier;
        // emplace keeps an existing entry, so a command listed twice still yields one allow and
        // one deny entry.
        manifest.permissions.emplace(std::move(allow_key), std::move(allow));
        manifest.permissions.emplace(std::move(deny_key), std::move(deny));
    }
    PermissionGroup group;
    group.identifier = "default";
    group.members.assign(default_members.begin(), default_members.end());
    manifest.default_group = std::move(group);
    return manifest;
}

ReferenceParts split_reference(std::string_view reference, std::string_view holding_manifest) {
    // Splitting at the last colon lets manifest keys hold colons: "core:window:default" gives
    // manifest "core:window" and identifier "default".
    const std::size_t colon = reference.rfind(':');
    if (colon == std::string_view::npos) return {holding_manifest, reference};
    return {reference.substr(0, colon), reference.substr(colon + 1)};
}

namespace {

class Expander {
public:
    explicit Expander(const ManifestTable& manifests) : manifests_(manifests) {}

    core::Result<void> expand(std::string_view reference, std::string_view holding_manifest) {
        const ReferenceParts parts = split_reference(reference, holding_manifest);
        const auto manifest = manifests_.find(parts.manifest);
        if (manifest == manifests_.end()) {
            return core::make_error("permission reference \"" + std::string(reference) +
                                    "\" names no manifest");
        }
        const PermissionGroup* group = nullptr;
        // "default" always names the default group, even if an entry has that identifier; a
        // manifest without a default group then fails below.
        if (parts.identifier == "default") {
            if (manifest->second.default_group) group = &*manifest->second.default_group;
        } else if (const auto entry = manifest->second.permissions.find(parts.identifier);
                   entry != manifest->second.permissions.end()) {
            // An entry has no members, so reaching it needs no cycle tracking.
            add_entry(manifest->first, entry->second);
            return core::success();
        } else if (const auto named = manifest->second.groups.find(parts.identifier);
                   named != manifest->second.groups.end()) {
            group = &named->second;
        }
        if (group == nullptr) {
            return core::make_error("permission reference \"" + std::string(reference) +
                                    "\" names nothing in " + manifest->first);
        }
        ModuleCommand key{manifest->first, group->identifier};
        // A group met again while its own members are still expanding is a cycle, for example a
        // group listing itself, and the whole expansion fails.
        if (in_progress_.contains(key)) {
            return core::make_error("permission group " + std::string(reference) + " refers to itself");
        }
        // A group already expanded through another path would add nothing new, so it is skipped.
        if (done_.contains(key)) return core::success();
        in_progress_.insert(key);
        // Members resolve against this group's manifest, so a member without a colon names an
        // entry or group beside it. A failing member returns its error at once.
        for (const std::string& member : group->members) ZP_TRY_VOID(expand(member, manifest->first));
        in_progress_.erase(key);
        done_.insert(std::move(key));
        return core::success();
    }

    Expansion take() { return std::move(expansion_); }

private:
    void add_entry(const std::string& manifest, const PermissionEntry& entry) {
        // reached_ stops an entry shared by two groups from being added twice.
        if (!reached_.insert(ModuleCommand{manifest, entry.identifier}).second) return;
        expansion_.entries.push_back(ModuleCommand{manifest, entry.identifier});
        for (const std::string& command : entry.allow_commands)
            add_once(expansion_.allowed, manifest, command);
        for (const std::string& command : entry.deny_commands) add_once(expansion_.denied, manifest, command);
    }

    static void add_once(std::vector<ModuleCommand>& list, const std::string& manifest,
                         const std::string& command) {
        ModuleCommand item{manifest, command};
        // The linear search keeps first-reach order; a command allowed by two entries is listed
        // once.
        if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
    }

    const ManifestTable& manifests_;
    Expansion expansion_;
    std::set<ModuleCommand> reached_;
    std::set<ModuleCommand> in_progress_;  // groups being expanded (manifest, identifier)
    std::set<ModuleCommand> done_;
};

}  // namespace

core::Result<Expansion> expand_reference(const ManifestTable& manifests, std::string_view reference,
                                         std::string_view holding_manifest) {
    Expander expander(manifests);
    ZP_TRY_VOID(expander.expand(reference, holding_manifest));
    return expander.take();
}

}  // namespace brelt::acl
