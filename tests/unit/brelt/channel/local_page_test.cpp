// Which page URLs are the application's own, in both ways of addressing the
// custom schemes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "brelt/channel/local_page.h"

namespace {

using brelt::acl::OriginKind;
using brelt::channel::LocalPageRule;
using brelt::channel::SchemeForm;

LocalPageRule rule(SchemeForm form) {
    return {form, {"ipc", "brelt", "splash"}, brelt::url::Url::parse("https://pos.zelpoparvel.app/").value()};
}

struct ClassCase {
    const char* url;
    OriginKind native;
    OriginKind http_host;
};

constexpr OriginKind L = OriginKind::Local;
constexpr OriginKind R = OriginKind::Remote;

TEST(LocalPage, ClassesByTheSchemeForm) {
    const ClassCase cases[] = {
        // The kiosk origin, whatever its path, on its default port only.
        {"https://pos.zelpoparvel.app/", L, L},
        {"https://pos.zelpoparvel.app/sales/today?x=1#top", L, L},
        {"https://pos.zelpoparvel.app:443/", L, L},
        {"https://POS.ZelpoParvel.App/", L, L},
        {"https://pos.zelpoparvel.app:8443/", R, R},
        {"http://pos.zelpoparvel.app/", R, R},
        {"https://sub.pos.zelpoparvel.app/", R, R},
        {"https://pos.zelpoparvel.app./", R, R},
        {"https://pos.zelpoparvel.app.evil.example/", R, R},
        {"https://pos.zelpoparvel.app@evil.example/", R, R},
        // Custom schemes addressed natively.
        {"splash://index", L, R},
        {"ipc://localhost/ping", L, R},
        {"brelt://localhost/index.html", L, R},
        {"other://index", R, R},
        // Custom schemes addressed as http hosts: NAME.localhost exactly, on
        // the default port.
        {"http://splash.localhost/index", R, L},
        {"https://splash.localhost/", R, L},
        {"http://ipc.localhost/ping", R, L},
        {"http://brelt.localhost/", R, L},
        {"https://brelt.localhost/", R, L},
        {"http://brelt.localhost:80/", R, L},
        {"https://brelt.localhost:443/", R, L},
        {"http://SPLASH.LocalHost/index", R, L},
        {"http://user:secret@splash.localhost/", R, L},
        {"http://brelt.localhost:8080/", R, R},
        {"http://splash.localhost:443/", R, R},
        {"https://ipc.localhost:80/", R, R},
        {"http://splash.localhost./", R, R},
        {"http://splash..localhost/", R, R},
        {"http://other.localhost/", R, R},
        {"http://localhost/", R, R},
        {"http://.localhost/", R, R},
        {"http://splash/", R, R},
        {"ftp://splash.localhost/", R, R},
        {"ws://splash.localhost/", R, R},
        {"http://splashy.localhost/", R, R},
        {"http://xsplash.localhost/", R, R},
        {"http://a.splash.localhost/", R, R},
        // Foreign hosts whose first label names a registered scheme, and
        // addresses that only look like a scheme host.
        {"https://brelt.evil.example/", R, R},
        {"http://splash.attacker.net/x", R, R},
        {"https://ipc.example.org/", R, R},
        {"http://splash.index/", R, R},
        {"http://splash.localhost.evil.example/", R, R},
        {"http://splash.localhost@evil.example/", R, R},
        {"http://splash.localhost:@evil.example/", R, R},
        {"http://evil.example/splash.localhost", R, R},
        {"http://evil.example/?splash.localhost", R, R},
        {"http://evil.example#@splash.localhost/", R, R},
        // Everything else.
        {"http://localhost:8081/", R, R},
        {"http://127.0.0.1/", R, R},
        {"about:blank", R, R},
        {"https://example.com/", R, R},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.url);
        const brelt::url::Url url = brelt::url::Url::parse(c.url).value();
        EXPECT_EQ(brelt::channel::classify_page_url(url, rule(SchemeForm::Native)), c.native);
        EXPECT_EQ(brelt::channel::classify_page_url(url, rule(SchemeForm::HttpHost)), c.http_host);
    }
}

// The content scheme is the framework's own: its host is local in the host
// form even where the registered names leave it out.
TEST(LocalPage, ContentSchemeIsLocalWithoutRegistration) {
    LocalPageRule only_splash = rule(SchemeForm::HttpHost);
    only_splash.scheme_names = {"splash"};
    const std::pair<const char*, OriginKind> cases[] = {
        {"http://brelt.localhost/", L},
        {"http://splash.localhost/", L},
        {"http://ipc.localhost/", R},
    };
    for (const auto& [address, expected] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(brelt::channel::classify_page_url(brelt::url::Url::parse(address).value(), only_splash),
                  expected);
    }
}

TEST(LocalPage, WithoutFrontEndOnlyCustomSchemesAreLocal) {
    LocalPageRule without = rule(SchemeForm::HttpHost);
    without.frontend_url.reset();
    EXPECT_EQ(brelt::channel::classify_page_url(
                  brelt::url::Url::parse("https://pos.zelpoparvel.app/").value(), without),
              R);
    EXPECT_EQ(brelt::channel::classify_page_url(brelt::url::Url::parse("http://splash.localhost/").value(),
                                                without),
              L);
}

TEST(LocalPage, EmptyUrlIsRemote) {
    EXPECT_EQ(brelt::channel::classify_page_url(brelt::url::Url{}, rule(SchemeForm::Native)), R);
    EXPECT_EQ(brelt::channel::classify_page_url(brelt::url::Url{}, rule(SchemeForm::HttpHost)), R);
}

}  // namespace
