// The addresses a web view loads for the custom schemes are the ones the
// channel counts as the application's own, in both scheme forms.

#include <gtest/gtest.h>

#include "brelt/channel/local_page.h"
#include "brelt/page_address.h"

namespace brelt {
namespace {

using channel::SchemeForm;

channel::LocalPageRule rule(SchemeForm form) {
    return {form, {"ipc", "brelt", "splash"}, std::nullopt};
}

acl::OriginKind class_of(const std::string& address, SchemeForm form) {
    auto url = url::Url::parse(address);
    EXPECT_TRUE(url.ok()) << address;
    return url.ok() ? channel::classify_page_url(*url, rule(form)) : acl::OriginKind::Remote;
}

TEST(PageAddress, CustomSchemeAddressesAreLocalInEveryForm) {
    const char* const addresses[] = {"splash://index", "splash://other/path?query=1", "ipc://localhost/ping",
                                     "brelt://localhost/index.html", "brelt://localhost"};
    for (const SchemeForm form : {SchemeForm::Native, SchemeForm::HttpHost}) {
        for (const bool https : {false, true}) {
            for (const char* address : addresses) {
                const std::string loaded = custom_scheme_address(address, form, https);
                SCOPED_TRACE(loaded);
                EXPECT_EQ(class_of(loaded, form), acl::OriginKind::Local);
            }
            for (const char* scheme : {"ipc", "brelt", "splash"}) {
                const std::string root = custom_scheme_origin(scheme, form, https);
                SCOPED_TRACE(root);
                EXPECT_EQ(class_of(root + "/", form), acl::OriginKind::Local);
            }
        }
    }
}

TEST(PageAddress, HostFormPutsTheWholeAddressUnderTheSchemesHost) {
    const std::pair<const char*, const char*> cases[] = {
        {"splash://index", "http://splash.localhost/index"},
        {"splash://index/", "http://splash.localhost/index/"},
        {"brelt://localhost", "http://brelt.localhost/"},
        {"brelt://localhost/", "http://brelt.localhost/"},
        {"brelt://localhost/a/b.html#top", "http://brelt.localhost/a/b.html#top"},
        {"brelt://localhostile/x", "http://brelt.localhost/localhostile/x"},
        {"no-scheme-here", "no-scheme-here"},
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(custom_scheme_address(address, SchemeForm::HttpHost, false), expected) << address;
        EXPECT_EQ(custom_scheme_address(address, SchemeForm::Native, false), address) << address;
    }
}

}  // namespace
}  // namespace brelt
