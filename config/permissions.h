#pragma once
// The permission data of the configuration: the manifests of the framework's
// command modules and the access table resolved from them.

#include <string_view>

#include "brelt/acl/access_table.h"
#include "brelt/acl/permission_manifest.h"
#include "core/result.h"

namespace config {

// The label of the only window whose pages get grants.
inline constexpr std::string_view GRANTED_WINDOW_LABEL = "main";
// The remote page origin granted besides the kiosk origin (local development).
inline constexpr std::string_view DEVELOPMENT_ORIGIN = "http://localhost:8081";
// The references whose allowed commands the access table grants.
inline constexpr std::string_view GRANTED_REFERENCES[] = {
    "core:default",
    "core:webview:allow-clear-all-browsing-data",
};

// The ten manifests: "core" and its nine modules.
brelt::acl::ManifestTable permission_manifests();

// Every command that the granted references allow, each with the same three
// grants in the window "main": the application's own pages; pages matching
// kiosk_origin; pages matching DEVELOPMENT_ORIGIN. Fails when a reference, a
// label pattern or a URL pattern does not resolve or compile.
core::Result<brelt::acl::AccessTable> access_table(std::string_view kiosk_origin,
                                                   const brelt::acl::ManifestTable& manifests);

}  // namespace config
