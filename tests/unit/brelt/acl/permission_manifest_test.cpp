// Permission references: where a reference splits into manifest and
// identifier, and which references expand.

#include "brelt/acl/permission_manifest.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using brelt::acl::ManifestTable;

// A reference with colons splits at its last colon, e.g. "core:menu:default" into core:menu and
// default. A bare name takes the manifest given as the second argument, here core:app.
TEST(PermissionReference, SplitsAtTheLastColon) {
    const auto menu = brelt::acl::split_reference("core:menu:default", "core");
    EXPECT_EQ(menu.manifest, "core:menu");
    EXPECT_EQ(menu.identifier, "default");
    const auto bare = brelt::acl::split_reference("allow-version", "core:app");
    EXPECT_EQ(bare.manifest, "core:app");
    EXPECT_EQ(bare.identifier, "allow-version");
    const auto core = brelt::acl::split_reference("core:default", "core:app");
    EXPECT_EQ(core.manifest, "core");
    EXPECT_EQ(core.identifier, "default");
}

// Expansion fails on a group cycle (a to b to a), an unknown manifest, an unknown identifier and a
// missing default group. A manifest built from no commands still expands its default.
TEST(PermissionExpansion, ReportsMissingNamesAndCycles) {
    ManifestTable manifests;
    brelt::acl::PermissionManifest looping;
    looping.groups["a"] = brelt::acl::PermissionGroup{"a", "", {"b"}};
    looping.groups["b"] = brelt::acl::PermissionGroup{"b", "", {"a"}};
    manifests.emplace("m", std::move(looping));
    manifests.emplace("plain", brelt::acl::manifest_from_commands({}, {}));
    EXPECT_FALSE(brelt::acl::expand_reference(manifests, "m:a"));
    EXPECT_FALSE(brelt::acl::expand_reference(manifests, "nowhere:default"));
    EXPECT_FALSE(brelt::acl::expand_reference(manifests, "plain:allow-x"));
    EXPECT_FALSE(brelt::acl::expand_reference(manifests, "m:default"));  // no default group
    EXPECT_TRUE(brelt::acl::expand_reference(manifests, "plain:default"));
}

}  // namespace
