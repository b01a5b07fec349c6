// Component getters, host kinds, default ports and origins of parsed URLs.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "brelt/url/url.h"

namespace {

using brelt::url::HostKind;

struct GetterCase {
    const char* name;
    const char* input;
    HostKind host_kind;
    std::optional<std::string_view> host;
    const char* host_and_port;
    std::optional<std::uint16_t> port;
    std::optional<std::uint16_t> port_or_default;
    const char* origin;
};

class UrlGetters : public ::testing::TestWithParam<GetterCase> {};

TEST_P(UrlGetters, ReportTheComponents) {
    const GetterCase& test = GetParam();
    const auto url = brelt::url::Url::parse(test.input);
    ASSERT_TRUE(url.ok()) << test.input;
    EXPECT_EQ(url->host_kind(), test.host_kind);
    EXPECT_EQ(url->host(), test.host);
    EXPECT_EQ(url->host_and_port(), test.host_and_port);
    EXPECT_EQ(url->port(), test.port);
    EXPECT_EQ(url->port_or_default(), test.port_or_default);
    EXPECT_EQ(url->origin(), test.origin);
}

const GetterCase kGetterCases[] = {
    {"DomainWithDefaultPort", "HTTPS://A.Example:443/", HostKind::Domain, "a.example", "a.example",
     std::nullopt, 443, "https://a.example"},
    {"Ipv4WithPort", "http://1.2.3.4:8080/", HostKind::Ipv4, "1.2.3.4", "1.2.3.4:8080", 8080, 8080,
     "http://1.2.3.4:8080"},
    {"Ipv6", "ws://[::1]/", HostKind::Ipv6, "[::1]", "[::1]", std::nullopt, 80, "ws://[::1]"},
    {"OpaqueHost", "sc://Opaque.Host:7/", HostKind::Opaque, "Opaque.Host", "Opaque.Host:7", 7, 7, "null"},
    {"EmptyHostNonSpecial", "sc:///x", HostKind::Empty, "", "", std::nullopt, std::nullopt, "null"},
    {"EmptyHostFile", "file:///x", HostKind::Empty, "", "", std::nullopt, std::nullopt, "null"},
    {"NoHost", "mailto:a@b.example", HostKind::None, std::nullopt, "", std::nullopt, std::nullopt, "null"},
    {"BlobOfHttps", "blob:https://a.example:8443/id", HostKind::None, std::nullopt, "", std::nullopt,
     std::nullopt, "https://a.example:8443"},
    {"BlobOfOtherScheme", "blob:ftp://a.example/id", HostKind::None, std::nullopt, "", std::nullopt,
     std::nullopt, "null"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UrlGetters, ::testing::ValuesIn(kGetterCases),
                         [](const ::testing::TestParamInfo<GetterCase>& param_info) {
                             return param_info.param.name;
                         });

TEST(UrlComponents, EmptyQueryAndFragmentDifferFromAbsentOnes) {
    const auto empty = brelt::url::Url::parse("http://a.example/p?#");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->query(), std::optional<std::string_view>(""));
    EXPECT_EQ(empty->fragment(), std::optional<std::string_view>(""));
    EXPECT_EQ(empty->search(), "");
    EXPECT_EQ(empty->hash(), "");

    const auto absent = brelt::url::Url::parse("http://a.example/p");
    ASSERT_TRUE(absent.ok());
    EXPECT_EQ(absent->query(), std::nullopt);
    EXPECT_EQ(absent->fragment(), std::nullopt);
}

TEST(UrlComponents, CredentialsPathQueryAndFragment) {
    const auto url = brelt::url::Url::parse("https://us%20er:pa:ss@a.example/a/b?c=d#e");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->protocol(), "https:");
    EXPECT_EQ(url->username(), "us%20er");
    EXPECT_EQ(url->password(), "pa%3Ass");
    EXPECT_EQ(url->path(), "/a/b");
    EXPECT_EQ(url->query(), std::optional<std::string_view>("c=d"));
    EXPECT_EQ(url->fragment(), std::optional<std::string_view>("e"));
    EXPECT_EQ(url->search(), "?c=d");
    EXPECT_EQ(url->hash(), "#e");
    EXPECT_TRUE(url->is_special());
    EXPECT_FALSE(url->has_opaque_path());
}

TEST(UrlParse, ResolvesAgainstABase) {
    const auto base = brelt::url::Url::parse("https://a.example/dir/page?q#f");
    ASSERT_TRUE(base.ok());
    const auto url = brelt::url::Url::parse("../other?x", &*base);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->href(), "https://a.example/other?x");
    EXPECT_EQ(*url, *brelt::url::Url::parse("https://a.example/other?x"));
}

TEST(UrlParse, FailureTextNamesTheKind) {
    const struct {
        const char* input;
        const char* text;
    } cases[] = {
        {"", "relative URL without a base"},
        {"relative/path", "relative URL without a base"},
        {"http://", "empty host"},
        {"http://user@/", "empty host"},
        {"http://a b/", "invalid domain"},
        {"http://xn--a/", "invalid domain"},
        {"http://[::1/", "invalid IPv6 address"},
        {"http://[1::2::3]/", "invalid IPv6 address"},
        {"http://1.2.3.256/", "invalid IPv4 address"},
        {"sc://a<b/", "invalid host"},
        {"http://a:99999/", "invalid port"},
        {"http://a:8o/", "invalid port"},
    };
    for (const auto& test : cases) {
        const auto url = brelt::url::Url::parse(test.input);
        ASSERT_FALSE(url.ok()) << test.input;
        EXPECT_EQ(url.error(), test.text) << test.input;
    }
}

TEST(UrlParse, IllFormedUtf8BecomesReplacementCharacter) {
    const auto url = brelt::url::Url::parse("http://a.example/\xFF?\xC3");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->href(), "http://a.example/%EF%BF%BD?%EF%BF%BD");
    // In a domain the replacement character is not allowed at all.
    EXPECT_FALSE(brelt::url::Url::parse("http://a\xFF.example/").ok());
    EXPECT_FALSE(brelt::url::Url::parse("http://a%FF.example/").ok());
}

TEST(UrlParse, DefaultConstructedUrlIsEmptyAndNoBase) {
    const brelt::url::Url empty;
    EXPECT_EQ(empty.href(), "");
    EXPECT_EQ(empty.scheme(), "");
    EXPECT_EQ(empty.username(), "");
    EXPECT_EQ(empty.password(), "");
    EXPECT_EQ(empty.host(), std::nullopt);
    EXPECT_EQ(empty.path(), "");
    EXPECT_EQ(empty.origin(), "null");
    EXPECT_FALSE(brelt::url::Url::parse("relative", &empty).ok());
}

}  // namespace
