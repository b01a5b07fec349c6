/*
 * Answers the "app" module's identity queries from the application context. Values from the
 * configuration take priority over the built identity, and semver_text formats the identity's
 * version when the configuration gives none.
 */
#include "brelt/module_app.h"

#include "brelt/module_call.h"

namespace brelt {
namespace {

std::string version_of(const AppContext& context) {
    if (context.config.version) return *context.config.version;
    return semver_text(context.identity.version);
}

std::string name_of(const AppContext& context) {
    if (context.config.product_name) return *context.config.product_name;
    return context.identity.package_name;
}

}  // namespace

// For example, 1, 4, 0 with "beta.2" and "abc" gives "1.4.0-beta.2+abc"; an empty part adds
// neither its text nor its separator.
std::string semver_text(const SemVer& version) {
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.patch);
    if (!version.pre_release.empty()) text += "-" + version.pre_release;
    if (!version.build_metadata.empty()) text += "+" + version.build_metadata;
    return text;
}

bool handle_app_command(std::string_view command, channel::CommandCall& call) {
    // app_of panics when the call has no application, and this runs before the command is matched,
    // so it also happens for commands this module does not answer.
    const AppContext& context = app_of(call).context();
    if (command == "version") {
        resolve(call, version_of(context));
    } else if (command == "name") {
        resolve(call, name_of(context));
    } else if (command == "identifier") {
        resolve(call, context.config.identifier);
    } else if (command == "brelt_version") {
        resolve(call, kBreltVersion);
    } else if (command == "bundle_type") {
        // nullptr is written as JSON null.
        resolve(call, nullptr);
    } else {
        return false;
    }
    return true;
}

}  // namespace brelt
