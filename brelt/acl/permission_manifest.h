#pragma once
// Permission manifests: per command module, the entries that allow or deny
// its commands and the named groups of entries, and the expansion of a
// permission reference ("core:window:default") into the commands it allows
// and denies.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace brelt::acl {

// A scope value or schema, kept as JSON text.
using JsonText = std::string;

struct PermissionEntry {
    std::string identifier;
    std::optional<std::string> description;
    std::vector<std::string> allow_commands;
    std::vector<std::string> deny_commands;
    std::optional<std::vector<JsonText>> allow_scope;
    std::optional<std::vector<JsonText>> deny_scope;
    std::optional<std::vector<std::uint8_t>> platforms;
    std::optional<std::uint64_t> version;  // never zero when present

    friend bool operator==(const PermissionEntry&, const PermissionEntry&) = default;
};

struct PermissionGroup {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;  // references, in their stored order

    friend bool operator==(const PermissionGroup&, const PermissionGroup&) = default;
};

// Maps ordered by the bytes of their keys; they look up by string_view too.
template <typename T>
using ByteOrderedMap = std::map<std::string, T, std::less<>>;

struct PermissionManifest {
    std::optional<PermissionGroup> default_group;
    ByteOrderedMap<PermissionEntry> permissions;  // keyed by identifier
    ByteOrderedMap<PermissionGroup> groups;       // further groups beside the default one
    std::optional<JsonText> scope_schema;

    friend bool operator==(const PermissionManifest&, const PermissionManifest&) = default;
};

// Manifest key ("core", "core:window", ...) to manifest.
using ManifestTable = ByteOrderedMap<PermissionManifest>;

// The manifest of a module whose entries follow the naming rule: for each
// command C, "allow-K" allowing C alone and "deny-K" denying C alone, K being
// C with "_" written "-"; the default group holds default_members.
PermissionManifest manifest_from_commands(std::span<const std::string_view> commands,
                                          std::span<const std::string_view> default_members);

// "allow-" or "deny-" followed by the command with "_" written "-".
std::string permission_identifier(std::string_view prefix, std::string_view command);

// A reference split at its last colon; without a colon the manifest is the
// one that holds the reference.
struct ReferenceParts {
    std::string_view manifest;
    std::string_view identifier;
};
ReferenceParts split_reference(std::string_view reference, std::string_view holding_manifest);

// A command of a manifest's module.
struct ModuleCommand {
    std::string manifest;
    std::string command;
    friend bool operator==(const ModuleCommand&, const ModuleCommand&) = default;
    friend auto operator<=>(const ModuleCommand&, const ModuleCommand&) = default;
};

// What a reference stands for: the entries it reaches and the commands they
// allow and deny, each once, in the order of first reaching.
struct Expansion {
    std::vector<ModuleCommand> entries;  // manifest key and entry identifier
    std::vector<ModuleCommand> allowed;
    std::vector<ModuleCommand> denied;
};

// Fails on a reference to a missing manifest, entry or group, and on groups
// that refer to themselves.
core::Result<Expansion> expand_reference(const ManifestTable& manifests, std::string_view reference,
                                         std::string_view holding_manifest = {});

}  // namespace brelt::acl
