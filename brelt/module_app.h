#pragma once
// The framework's "app" module: the application's identity as pages ask for it.

#include <string>
#include <string_view>

#include "brelt/app_config.h"
#include "brelt/channel/command_fwd.h"

namespace brelt {

// The framework's own version, answered by "brelt_version".
inline constexpr std::string_view kBreltVersion = "2.0.0";

// MAJOR.MINOR.PATCH, then "-" and the pre-release and "+" and the build
// metadata when present.
std::string semver_text(const SemVer& version);

// Answers "version" (the configuration's version text, else the identity's),
// "name" (the product name, else the package name), "identifier",
// "brelt_version" and "bundle_type" (null: the application runs from no
// installer bundle the framework knows of). Returns false, without answering,
// for any other command.
bool handle_app_command(std::string_view command, channel::CommandCall& call);

}  // namespace brelt
