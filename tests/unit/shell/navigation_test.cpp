/*
 * Runs a table of addresses through the navigation rule, with the kiosk host fixed. Each address
 * is parsed first, and a failed parse stops that row. The rows allow https on exactly the kiosk
 * host in any letter case, plain http on the name localhost, and about:blank or about:srcdoc. They
 * refuse other schemes, loopback numbers, subdomains, a trailing dot and https on localhost.
 */
#include "shell/navigation.h"

#include <gtest/gtest.h>

namespace {

struct NavigationCase {
    const char* address;
    bool allowed;
};

class NavigationRule : public ::testing::TestWithParam<NavigationCase> {};

// On failure, the message prints the parsed address through href() rather than the row's text,
// which shows what the rule actually received.
TEST_P(NavigationRule, AllowsOnlyTheKioskHostLocalhostAndBlankPages) {
    const auto url = brelt::url::Url::parse(GetParam().address);
    ASSERT_TRUE(url.ok()) << GetParam().address;
    EXPECT_EQ(shell::is_navigation_allowed(*url, "pos.zelpoparvel.app"), GetParam().allowed) << url->href();
}

// Upper-case schemes and hosts are accepted, yet about:BLANK is refused. So the about page name is
// matched as written, while the host is not case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Table, NavigationRule,
    ::testing::Values(
        // The kiosk host over https, any port, path, query or credentials.
        NavigationCase{"https://pos.zelpoparvel.app/", true},
        NavigationCase{"https://pos.zelpoparvel.app:8443/caja?x=1#f", true},
        NavigationCase{"https://user:pw@pos.zelpoparvel.app/a", true},
        NavigationCase{"HTTPS://POS.ZELPOPARVEL.APP/", true},
        // Not the kiosk host, or not https.
        NavigationCase{"http://pos.zelpoparvel.app/", false},
        NavigationCase{"https://sub.pos.zelpoparvel.app/", false},
        NavigationCase{"https://pos.zelpoparvel.app./", false},
        NavigationCase{"https://zelpoparvel.app/", false},
        NavigationCase{"https://evilpos.zelpoparvel.app/", false},
        // Plain http on localhost only, any port and path.
        NavigationCase{"http://localhost/", true},
        NavigationCase{"http://localhost:8080/dev/index.html?q", true},
        NavigationCase{"http://LOCALHOST:3000/", true}, NavigationCase{"https://localhost/", false},
        NavigationCase{"http://127.0.0.1:8080/", false}, NavigationCase{"http://[::1]:8080/", false},
        NavigationCase{"http://localhost.example/", false},
        // The blank and inline-document pages.
        NavigationCase{"about:blank", true}, NavigationCase{"about:blank?x#y", true},
        NavigationCase{"about:srcdoc", true}, NavigationCase{"about:BLANK", false},
        NavigationCase{"about:config", false},
        // Everything else.
        NavigationCase{"file:///etc/passwd", false}, NavigationCase{"data:text/html,hi", false},
        NavigationCase{"javascript:alert(1)", false}, NavigationCase{"splash://index", false},
        NavigationCase{"ipc://localhost/ping", false}, NavigationCase{"ftp://localhost/", false}));

}  // namespace
