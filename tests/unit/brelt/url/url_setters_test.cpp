// The URL API setters: what each takes, what it refuses, and the href after.

#include <gtest/gtest.h>

#include <string>

#include "brelt/url/url.h"

namespace {

enum class Setter { Href, Protocol, Username, Password, Host, Hostname, Port, Pathname, Search, Hash };

struct SetterCase {
    const char* name;
    const char* start;
    Setter setter;
    const char* value;
    bool accepted;
    const char* href_after;
};

bool apply(brelt::url::Url& url, Setter setter, std::string_view value) {
    switch (setter) {
        case Setter::Href:
            return url.set_href(value);
        case Setter::Protocol:
            return url.set_protocol(value);
        case Setter::Username:
            return url.set_username(value);
        case Setter::Password:
            return url.set_password(value);
        case Setter::Host:
            return url.set_host(value);
        case Setter::Hostname:
            return url.set_hostname(value);
        case Setter::Port:
            return url.set_port(value);
        case Setter::Pathname:
            return url.set_pathname(value);
        case Setter::Search:
            return url.set_search(value);
        case Setter::Hash:
            return url.set_hash(value);
    }
    return false;
}

class UrlSetters : public ::testing::TestWithParam<SetterCase> {};

TEST_P(UrlSetters, ChangeTheUrlAsTheApiDoes) {
    const SetterCase& test = GetParam();
    auto url = brelt::url::Url::parse(test.start);
    ASSERT_TRUE(url.ok()) << test.start;
    EXPECT_EQ(apply(*url, test.setter, test.value), test.accepted);
    EXPECT_EQ(url->href(), test.href_after);
    // The offsets behind the getters follow the new serialisation.
    const auto reparsed = brelt::url::Url::parse(url->href());
    ASSERT_TRUE(reparsed.ok()) << url->href();
    EXPECT_EQ(url->debug_text(), reparsed->debug_text());
}

const SetterCase kSetterCases[] = {
    // Protocol: special and non-special schemes do not trade places.
    {"ProtocolSpecialToNonSpecialRefused", "https://a.example/", Setter::Protocol, "foo", false,
     "https://a.example/"},
    {"ProtocolNonSpecialToSpecialRefused", "foo://a.example/", Setter::Protocol, "https", false,
     "foo://a.example/"},
    {"ProtocolSpecialToSpecialDropsDefaultPort", "http://a.example:443/", Setter::Protocol, "https", true,
     "https://a.example/"},
    {"ProtocolTakesTextBeforeColon", "http://a.example/", Setter::Protocol, "WSS:junk", true,
     "wss://a.example/"},
    {"ProtocolEmptyFails", "http://a.example/", Setter::Protocol, "", false, "http://a.example/"},
    {"ProtocolFileWithCredentialsRefused", "http://u@a.example/", Setter::Protocol, "file", false,
     "http://u@a.example/"},
    {"ProtocolFromFileWithEmptyHostRefused", "file:///tmp/x", Setter::Protocol, "http", false,
     "file:///tmp/x"},
    // Port: clearing, default ports, trailing junk and refusals.
    {"PortClearedByEmptyValue", "http://a.example:8080/", Setter::Port, "", true, "http://a.example/"},
    {"PortDefaultBecomesAbsent", "http://a.example:8080/", Setter::Port, "80", true, "http://a.example/"},
    {"PortStopsAtFirstNonDigit", "http://a.example/", Setter::Port, "8080abc", true,
     "http://a.example:8080/"},
    {"PortWithoutDigitsFails", "http://a.example:81/", Setter::Port, "abc", false, "http://a.example:81/"},
    {"PortOutOfRangeFails", "http://a.example:81/", Setter::Port, "65536", false, "http://a.example:81/"},
    {"PortOnFileRefused", "file:///tmp/x", Setter::Port, "8080", false, "file:///tmp/x"},
    {"PortOnOpaqueHostUrl", "sc://host/", Setter::Port, "99", true, "sc://host:99/"},
    // Host and hostname.
    {"HostnameWithPortRefused", "http://a.example/", Setter::Hostname, "b.example:8080", false,
     "http://a.example/"},
    {"HostnameChangesHostOnly", "http://a.example:81/p", Setter::Hostname, "B.Example", true,
     "http://b.example:81/p"},
    {"HostSetsHostAndPort", "http://a.example/p", Setter::Host, "b.example:8081", true,
     "http://b.example:8081/p"},
    {"HostWithoutPortKeepsPort", "http://a.example:81/p", Setter::Host, "b.example", true,
     "http://b.example:81/p"},
    {"HostEmptyOnSpecialFails", "http://a.example/", Setter::Host, "", false, "http://a.example/"},
    {"HostStopsAtPath", "http://a.example/p", Setter::Host, "b.example/ignored", true, "http://b.example/p"},
    {"HostInvalidFails", "http://a.example/", Setter::Host, "b example", false, "http://a.example/"},
    {"HostOnOpaquePathRefused", "mailto:x@y.example", Setter::Host, "z.example", false, "mailto:x@y.example"},
    // The host is taken before the port fails, as the URL Standard's parser does.
    {"HostKeptWhenPortOverflows", "http://a.example/p", Setter::Host, "b.example:65536", false,
     "http://b.example/p"},
    {"FileHostLocalhostBecomesEmpty", "file://server/share", Setter::Hostname, "localhost", true,
     "file:///share"},
    // Pathname.
    {"PathnameOnOpaquePathIgnored", "mailto:x@y.example", Setter::Pathname, "/a", false,
     "mailto:x@y.example"},
    {"PathnameEncodesAndResolvesDots", "http://a.example/old?q", Setter::Pathname, "c d/../e?f#g", true,
     "http://a.example/e%3Ff%23g?q"},
    {"PathnameOfNonSpecialWithoutHost", "sc:/x", Setter::Pathname, "//y", true, "sc:/.//y"},
    // Search and hash.
    {"SearchSetAndEncoded", "http://a.example/#f", Setter::Search, "?a b'", true,
     "http://a.example/?a%20b%27#f"},
    {"SearchNonSpecialKeepsQuote", "sc://h/", Setter::Search, "a'b", true, "sc://h/?a'b"},
    {"SearchClearedByEmptyValue", "http://a.example/?q#f", Setter::Search, "", true, "http://a.example/#f"},
    {"HashSetAndEncoded", "http://a.example/", Setter::Hash, "#a b", true, "http://a.example/#a%20b"},
    {"HashClearedByEmptyValue", "http://a.example/#f", Setter::Hash, "", true, "http://a.example/"},
    // Username and password.
    {"UsernameEncoded", "http://a.example/", Setter::Username, "us er", true, "http://us%20er@a.example/"},
    {"PasswordEncoded", "http://a.example/", Setter::Password, "p@ss:w", true,
     "http://:p%40ss%3Aw@a.example/"},
    {"UsernameOnFileRefused", "file:///tmp/x", Setter::Username, "u", false, "file:///tmp/x"},
    {"PasswordClearedDropsCredentials", "http://:p@a.example/", Setter::Password, "", true,
     "http://a.example/"},
    // Href.
    {"HrefReplacesEverything", "http://a.example/", Setter::Href, "https://b.example/x?y", true,
     "https://b.example/x?y"},
    {"HrefInvalidRefused", "http://a.example/", Setter::Href, "not a url", false, "http://a.example/"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UrlSetters, ::testing::ValuesIn(kSetterCases),
                         [](const ::testing::TestParamInfo<SetterCase>& param_info) {
                             return param_info.param.name;
                         });

}  // namespace
