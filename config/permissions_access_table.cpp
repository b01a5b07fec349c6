// The access table: the commands of the granted references, each granted
// alike to the application's own pages, the kiosk origin and the development
// origin, in the window "main" only.

#include "config/permissions.h"

namespace config {
namespace {

using brelt::acl::CommandGrant;
using brelt::acl::GrantOrigin;

core::Result<CommandGrant> grant_in_main_window(GrantOrigin origin) {
    CommandGrant grant;
    grant.origin = std::move(origin);
    grant.window_labels.push_back(ZP_TRY(brelt::acl::LabelPattern::compile(GRANTED_WINDOW_LABEL)));
    return grant;
}

core::Result<CommandGrant> remote_grant(std::string_view pattern_text) {
    GrantOrigin origin = ZP_TRY(GrantOrigin::remote(std::string(pattern_text)));
    return grant_in_main_window(std::move(origin));
}

// The three grants of one command, in order; every pattern is compiled here,
// once per grant, as the table is built.
core::Result<std::vector<CommandGrant>> command_grants(std::string_view kiosk_origin) {
    std::vector<CommandGrant> grants;
    grants.push_back(ZP_TRY(grant_in_main_window(GrantOrigin::local())));
    grants.push_back(ZP_TRY(remote_grant(kiosk_origin)));
    grants.push_back(ZP_TRY(remote_grant(DEVELOPMENT_ORIGIN)));
    return grants;
}

}  // namespace

core::Result<brelt::acl::AccessTable> access_table(std::string_view kiosk_origin,
                                                   const brelt::acl::ManifestTable& manifests) {
    brelt::acl::AccessTable table;
    for (const std::string_view reference : GRANTED_REFERENCES) {
        const brelt::acl::Expansion expansion = ZP_TRY(brelt::acl::expand_reference(manifests, reference));
        for (const brelt::acl::ModuleCommand& allowed : expansion.allowed) {
            std::string key =
                brelt::acl::command_key(brelt::acl::module_of_manifest(allowed.manifest), allowed.command);
            if (table.allowed.contains(key)) continue;
            table.allowed.emplace(std::move(key), ZP_TRY(command_grants(kiosk_origin)));
        }
        // A reference that denies a command refuses it to the same pages.
        for (const brelt::acl::ModuleCommand& denied : expansion.denied) {
            std::string key =
                brelt::acl::command_key(brelt::acl::module_of_manifest(denied.manifest), denied.command);
            if (table.denied.contains(key)) continue;
            table.denied.emplace(std::move(key), ZP_TRY(command_grants(kiosk_origin)));
        }
    }
    return table;
}

}  // namespace config
