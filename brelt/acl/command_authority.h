#pragma once
// The framework's command authority: decides whether a page may call one of
// the framework's own commands ("plugin:..." names), from the access table it
// keeps with the permission manifests for the life of the application.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brelt/acl/access_table.h"
#include "brelt/acl/command_scope.h"
#include "brelt/acl/permission_manifest.h"
#include "brelt/url/url.h"

namespace brelt::acl {

class CommandAuthority {
public:
    // Admits nothing but the channel's fetch command and, since it does not
    // check them, the application's own commands.
    CommandAuthority() = default;
    CommandAuthority(ManifestTable manifests, AccessTable access_table);

    // The admission of one call: a framework command (the name begins with
    // "plugin:") is admitted when it is the channel's fetch command or when a
    // grant of its key matches the call and the key is not denied; any other
    // command is admitted unless check_app_commands asks to resolve it too.
    // Takes the lock for this one decision.
    bool is_allowed(const CommandScope& call) const;

    // The grants of the call's key that match it, in table order; none when
    // the key is denied or no grant matches. The grants live as long as the
    // authority (the table never changes).
    std::optional<std::vector<const CommandGrant*>> resolve(const CommandScope& call) const;

    bool check_app_commands() const { return access_table_.check_app_commands; }

    const ManifestTable& manifests() const { return manifests_; }
    const AccessTable& access_table() const { return access_table_; }

    // The refusal answered to the page: "Command {cmd} not allowed by ACL".
    static std::string not_allowed_message(std::string_view command);

private:
    std::optional<std::vector<const CommandGrant*>> resolve_locked(const CommandScope& call) const;

    ManifestTable manifests_;
    AccessTable access_table_;
    std::unique_ptr<std::mutex> lock_ = std::make_unique<std::mutex>();
};

}  // namespace brelt::acl
