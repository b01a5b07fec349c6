// Which page URLs are the application's own, in both ways of addressing the
// custom schemes.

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
        {"https://pos.zelpoparvel.app:8443/", R, R},
        {"http://pos.zelpoparvel.app/", R, R},
        {"https://sub.pos.zelpoparvel.app/", R, R},
        // Custom schemes addressed natively.
        {"splash://index", L, R},
        {"ipc://localhost/ping", L, R},
        {"brelt://localhost/index.html", L, R},
        {"other://index", R, R},
        // Custom schemes addressed as http hosts.
        {"http://splash.index/", R, L},
        {"https://splash.index/", R, L},
        {"http://ipc.localhost/ping", R, L},
        {"http://brelt.localhost/", R, L},
        {"https://brelt.localhost/", R, L},
        {"http://splash/", R, R},
        {"ftp://splash.index/", R, R},
        {"http://splashy.index/", R, R},
        // Everything else.
        {"http://localhost:8081/", R, R},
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

TEST(LocalPage, WithoutFrontEndOnlyCustomSchemesAreLocal) {
    LocalPageRule without = rule(SchemeForm::HttpHost);
    without.frontend_url.reset();
    EXPECT_EQ(brelt::channel::classify_page_url(
                  brelt::url::Url::parse("https://pos.zelpoparvel.app/").value(), without),
              R);
    EXPECT_EQ(
        brelt::channel::classify_page_url(brelt::url::Url::parse("http://splash.index/").value(), without),
        L);
}

TEST(LocalPage, EmptyUrlIsRemote) {
    EXPECT_EQ(brelt::channel::classify_page_url(brelt::url::Url{}, rule(SchemeForm::Native)), R);
    EXPECT_EQ(brelt::channel::classify_page_url(brelt::url::Url{}, rule(SchemeForm::HttpHost)), R);
}

}  // namespace
