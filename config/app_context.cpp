/*
 * Builds the application context from build-time constants and one origin. It fills the
 * configuration's identity fields, the single main window entry, the security policy, the
 * development and front-end addresses and the bundle icons. It then sets the identity and combines
 * the permission manifests and the access table into the command authority, and adds the default
 * icon and the caller's assets. A constant that fails to parse, or an access table that fails to
 * build, panics on the calling thread instead of returning an error.
 */
#include "config/app_context.h"

#include "config/default_window_icon.h"
#include "config/kiosk_origin.h"
#include "config/permissions.h"
#include "config/security_policy.h"
#include "config/semver.h"
#include "config/values.h"
#include "config/window_entry.h"
#include "core/panic.h"

namespace config {
namespace {

// The front-end location, the development address and the window's start
// address are each a parse of the origin and a slash.
brelt::url::Url parse_origin_url(std::string_view kiosk_origin) {
    auto url = brelt::url::Url::parse(std::string(kiosk_origin) + "/");
    if (!url) core::panic("KIOSK_ORIGIN is not an absolute URL: " + url.error());
    return std::move(url).value();
}

brelt::AppIdentity app_identity() {
    brelt::AppIdentity identity;
    identity.name = std::string(PRODUCT_NAME);
    {
        const std::string version_text(VERSION_TEXT);
        auto version = parse_semver(version_text);
        // The version text is a compile-time constant, so a failed parse is a build defect and
        // stops the program.
        if (!version) core::panic("package version is not a semantic version: " + version.error());
        identity.version = std::move(version).value();
    }
    identity.authors = std::string(AUTHORS);
    identity.description = std::string(DESCRIPTION);
    identity.package_name = std::string(PACKAGE_NAME);
    return identity;
}

}  // namespace

brelt::AppContext generate_app_context_for(std::string_view kiosk_origin, brelt::AssetTable assets) {
    brelt::AppConfig app_config;
    app_config.product_name = std::string(PRODUCT_NAME);
    app_config.version = std::string(VERSION_TEXT);
    app_config.identifier = std::string(IDENTIFIER);

    // Each of the three uses of the origin (window start, development address, front-end location)
    // gets its own parse of the same text.
    app_config.app.windows.push_back(main_window_entry(parse_origin_url(kiosk_origin)));
    app_config.app.security = security_policy(kiosk_origin);

    app_config.build.dev_url = parse_origin_url(kiosk_origin);
    app_config.build.frontend_dist = brelt::FrontendDist(parse_origin_url(kiosk_origin));

    for (const std::string_view icon : BUNDLE_ICONS) app_config.bundle.icon.emplace_back(icon);

    brelt::AppContext context;
    context.identity = app_identity();
    context.config = std::move(app_config);

    brelt::acl::ManifestTable manifests = permission_manifests();
    // The manifests are only read here, so this call must come before they are moved into the
    // authority below.
    auto access = access_table(kiosk_origin, manifests);
    if (!access) core::panic("access table does not build: " + access.error());
    // The command authority is made last, from both tables.
    context.authority = brelt::acl::CommandAuthority(std::move(manifests), std::move(access).value());
    context.default_window_icon = default_window_icon();
    context.assets = std::move(assets);
    return context;
}

brelt::AppContext generate_app_context(brelt::AssetTable assets) {
    return generate_app_context_for(KIOSK_ORIGIN, std::move(assets));
}

}  // namespace config
