// The proxies that the environment names, as the WinHTTP download takes them.

#include "platform/http_proxy_windows.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>
#include <string>

#include "platform/environment.h"
#include "platform/wide_text_windows.h"

namespace {

// Order matters: the variable at index i here is the one whose value sits at values[i] in each
// Setting, and the fixture saves and restores by the same index.
constexpr std::array<const char*, 4> kVariables = {"http_proxy", "https_proxy", "all_proxy", "no_proxy"};

struct Setting {
    const char* name;
    // Values of kVariables, "" for unset.
    std::array<const char*, 4> values;
    // true asks for the proxy of an https address, false for an http one.
    bool secure;
    std::optional<std::string> server;  // nothing: no proxy
    std::string bypass;
};

void PrintTo(const Setting& setting, std::ostream* out) {
    *out << setting.name;
}

// Each case rewrites all four variables of the process. SetUp saves them and TearDown writes them
// back, so no case leaks its settings into another case or into other tests.
class EnvironmentProxySetting : public testing::TestWithParam<Setting> {
protected:
    void SetUp() override {
        for (std::size_t i = 0; i < kVariables.size(); ++i)
            saved_[i] = platform::environment_variable(kVariables[i]);
    }
    void TearDown() override {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            // A variable that was absent is written back as "", the same value the cases use for
            // unset.
            EXPECT_TRUE(platform::set_environment_variable(kVariables[i], saved_[i].value_or("")).ok());
        }
    }

    std::array<std::optional<std::string>, 4> saved_;
};

TEST_P(EnvironmentProxySetting, GivesTheProxyOfTheSchemeAndItsExemptions) {
    const Setting& setting = GetParam();
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
        ASSERT_TRUE(platform::set_environment_variable(kVariables[i], setting.values[i]).ok());
    }
    const std::optional<platform::NamedProxy> proxy = platform::environment_proxy(setting.secure);
    // Checked first so that *setting.server is read only when a server is expected.
    ASSERT_EQ(proxy.has_value(), setting.server.has_value());
    if (!proxy) return;
    EXPECT_EQ(platform::to_utf8(proxy->server), *setting.server);
    EXPECT_EQ(platform::to_utf8(proxy->bypass), setting.bypass);
}

std::string setting_name(const testing::TestParamInfo<Setting>& param) {
    return param.param.name;
}

// The cases show the rules. The scheme and a trailing slash are dropped, and HTTP may be upper
// case. Only the scheme's own variable or all_proxy applies, and the scheme's own variable comes
// first. Other protocols and user names give no proxy. Each no_proxy entry is trimmed and becomes
// the name and *.name, joined by ';', so " .corp.test" gives corp.test;*.corp.test. A lone * gives
// no proxy at all.
INSTANTIATE_TEST_SUITE_P(
    Variables, EnvironmentProxySetting,
    testing::Values(
        Setting{"NoneSet", {"", "", "", ""}, false, std::nullopt, ""},
        Setting{"HttpProxyForHttp", {"http://proxy.test:3128/", "", "", ""}, false, "proxy.test:3128", ""},
        Setting{"HttpProxyIsNotForHttps", {"proxy.test:3128", "", "", ""}, true, std::nullopt, ""},
        Setting{"HttpsProxyForHttps", {"a.test:1", "b.test:2", "", ""}, true, "b.test:2", ""},
        Setting{"AllProxyForEither", {"", "", "HTTP://all.test:8080", ""}, true, "all.test:8080", ""},
        Setting{"OwnSchemeBeforeAll", {"a.test:1", "", "all.test:8080", ""}, false, "a.test:1", ""},
        Setting{"OtherProtocolIsIgnored", {"socks5://s.test:1080", "", "", ""}, false, std::nullopt, ""},
        Setting{"UserNameIsNotSupported", {"http://me:pw@p.test:3128", "", "", ""}, false, std::nullopt, ""},
        Setting{"ExemptionsCoverTheNamesBelow",
                {"p.test:3128", "", "", "localhost, .corp.test,10.0.0.1"},
                false,
                "p.test:3128",
                "localhost;*.localhost;corp.test;*.corp.test;10.0.0.1;*.10.0.0.1"},
        Setting{"StarExemptsEverything", {"p.test:3128", "", "", "*"}, false, std::nullopt, ""}),
    setting_name);

}  // namespace
