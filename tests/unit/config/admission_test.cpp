// Admission of framework command calls by the command authority built from
// the configuration's tables.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "brelt/acl/command_authority.h"
#include "brelt/url/url.h"
#include "config/kiosk_origin.h"
#include "config/permissions.h"

namespace {

using brelt::acl::CommandAuthority;
using brelt::acl::CommandScope;
using brelt::acl::OriginKind;

// The table is built from the manifests before they are moved into the authority, so access_table
// reads them intact. A failed build is recorded and replaced by an empty table, so the tests below
// fail on their cases instead of stopping here.
CommandAuthority configured_authority() {
    brelt::acl::ManifestTable manifests = config::permission_manifests();
    auto table = config::access_table(config::KIOSK_ORIGIN, manifests);
    EXPECT_TRUE(table);
    return CommandAuthority(std::move(manifests),
                            table ? std::move(table).value() : brelt::acl::AccessTable{});
}

// One admission query and its expected outcome.
struct AdmissionCase {
    const char* key;
    const char* window;
    OriginKind origin;
    const char* url;  // the page URL; null for none
    bool admitted;
    int grant;  // index of the one matching grant when admitted, -1 otherwise
};

class AdmissionTest : public ::testing::Test {
protected:
    // The fixture builds this authority afresh for each TEST_F.
    const CommandAuthority authority = configured_authority();

    // Runs one call; the URL outlives the decision.
    bool admit(const AdmissionCase& c,
               std::optional<std::vector<const brelt::acl::CommandGrant*>>* grants = nullptr) {
        // The parsed URL lives in this local for the whole call because the scope holds only a
        // pointer to it. A null url leaves that pointer null.
        std::optional<brelt::url::Url> url;
        if (c.url != nullptr) {
            auto parsed = brelt::url::Url::parse(c.url);
            EXPECT_TRUE(parsed) << c.url;
            if (parsed) url = std::move(parsed).value();
        }
        // The window label is passed twice, once as the window label and once as the webview
        // label.
        const CommandScope call{c.key, c.window, c.window, {c.origin, url ? &*url : nullptr}};
        // The grant list is resolved only when the caller asks for it. is_allowed gives the yes or
        // no for the same scope.
        if (grants != nullptr) *grants = authority.resolve(call);
        return authority.is_allowed(call);
    }
};

TEST_F(AdmissionTest, FollowsTheGrantTable) {
    const std::string kiosk = std::string(config::KIOSK_ORIGIN) + "/pos/venta?x=1#top";
    // The kiosk URL carries a path, a query and a fragment, so the remote cases show the pattern's
    // wildcards accepting them. The last field indexes the key's grant list: 0 local, 1 kiosk, 2
    // development.
    const AdmissionCase cases[] = {
        // The kiosk page as the application's own page: grant 1.
        {"plugin:window|title", "main", OriginKind::Local, kiosk.c_str(), true, 0},
        {"plugin:window|set_title", "main", OriginKind::Local, kiosk.c_str(), false, -1},
        // The same page classed as remote: grant 2 matches it.
        {"plugin:window|title", "main", OriginKind::Remote, kiosk.c_str(), true, 1},
        {"plugin:window|set_title", "main", OriginKind::Remote, kiosk.c_str(), false, -1},
        // The drag region's requests.
        {"plugin:window|internal_toggle_maximize", "main", OriginKind::Local, kiosk.c_str(), true, 0},
        {"plugin:window|start_dragging", "main", OriginKind::Local, kiosk.c_str(), false, -1},
        {"plugin:resources|close", "main", OriginKind::Local, kiosk.c_str(), true, 0},
        {"plugin:window|close", "main", OriginKind::Local, kiosk.c_str(), false, -1},
        {"plugin:webview|clear_all_browsing_data", "main", OriginKind::Local, kiosk.c_str(), true, 0},
        {"plugin:app|set_app_theme", "main", OriginKind::Local, kiosk.c_str(), false, -1},
        // The development origin: grant 3, on exactly that scheme, host and port.
        {"plugin:window|title", "main", OriginKind::Remote, "http://localhost:8081/any/path?q=1", true, 2},
        {"plugin:window|title", "main", OriginKind::Remote, "http://localhost:8081", true, 2},
        {"plugin:window|title", "main", OriginKind::Remote, "http://localhost:8082/", false, -1},
        {"plugin:window|title", "main", OriginKind::Remote, "http://127.0.0.1:8081/", false, -1},
        {"plugin:window|title", "main", OriginKind::Remote, "https://localhost:8081/", false, -1},
        {"plugin:window|title", "main", OriginKind::Remote, "http://localhost/", false, -1},
        // The kiosk host over plain http or on another port is neither local nor matched.
        {"plugin:window|title", "main", OriginKind::Remote, "http://pos.zelpoparvel.app/", false, -1},
        {"plugin:window|title", "main", OriginKind::Remote, "https://pos.zelpoparvel.app:8443/", false, -1},
        {"plugin:window|title", "main", OriginKind::Remote, "https://other.example/", false, -1},
        {"plugin:window|title", "main", OriginKind::Remote, nullptr, false, -1},
        // Keys match exactly.
        {"plugin:nosuchmodule|x", "main", OriginKind::Local, kiosk.c_str(), false, -1},
        {"plugin:window|title ", "main", OriginKind::Local, kiosk.c_str(), false, -1},
        {"plugin:Window|title", "main", OriginKind::Local, kiosk.c_str(), false, -1},
        {"plugin:window|", "main", OriginKind::Local, kiosk.c_str(), false, -1},
        {"plugin:window", "main", OriginKind::Local, kiosk.c_str(), false, -1},
        // Window labels match whole and case-sensitively.
        {"plugin:window|title", "Main", OriginKind::Local, kiosk.c_str(), false, -1},
        {"plugin:window|title", "main2", OriginKind::Local, kiosk.c_str(), false, -1},
    };
    for (const AdmissionCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in " + c.window + " from " + (c.url ? c.url : "(no URL)") +
                     (c.origin == OriginKind::Local ? " local" : " remote"));
        std::optional<std::vector<const brelt::acl::CommandGrant*>> grants;
        EXPECT_EQ(admit(c, &grants), c.admitted);
        // A refused call must resolve to no grant list at all. An admitted call must resolve to
        // exactly the one grant the case names, compared by address inside the authority's own
        // table.
        ASSERT_EQ(grants.has_value(), c.admitted);
        if (grants) {
            ASSERT_EQ(grants->size(), 1u);
            EXPECT_EQ((*grants)[0],
                      &authority.access_table().allowed.at(c.key)[static_cast<std::size_t>(c.grant)]);
        }
    }
}

TEST_F(AdmissionTest, EveryFrameworkCommandIsRefusedInTheSplashWindow) {
    for (const auto& [key, grants] : authority.access_table().allowed) {
        for (const OriginKind origin : {OriginKind::Local, OriginKind::Remote}) {
            EXPECT_FALSE(admit({key.c_str(), "splash", origin, "splash://index", false, -1})) << key;
        }
        EXPECT_TRUE(admit({key.c_str(), "main", OriginKind::Local, "splash://index", true, 0})) << key;
    }
}

// Channel fetch and keys outside the plugin: form pass in any window and from any origin, even
// with no URL. Plugin:app|version counts as such a key because the prefix must match in case,
// while plugin:Window|title above has the right prefix and fails on its module.
TEST_F(AdmissionTest, ChannelFetchAndApplicationCommandsNeedNoGrant) {
    for (const char* key : {"plugin:__BRELT_CHANNEL__|fetch", "ping", "print_ticket", "Plugin:app|version"}) {
        EXPECT_TRUE(admit({key, "splash", OriginKind::Remote, nullptr, true, -1})) << key;
        EXPECT_TRUE(admit({key, "other", OriginKind::Local, "https://anywhere.example/", true, -1})) << key;
    }
    // The fetch command's name must be exact.
    EXPECT_FALSE(admit({"plugin:__BRELT_CHANNEL__|fetch2", "main", OriginKind::Local, nullptr, false, -1}));
}

}  // namespace
