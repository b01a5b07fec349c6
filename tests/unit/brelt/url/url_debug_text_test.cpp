// The debug form of parsed URLs, field by field.

#include <gtest/gtest.h>

#include <string>

#include "brelt/url/url.h"

namespace {

struct DebugCase {
    const char* name;
    const char* input;
    const char* expected;
};

class UrlDebugText : public ::testing::TestWithParam<DebugCase> {};

TEST_P(UrlDebugText, MatchesTheRecord) {
    const DebugCase& test = GetParam();
    const auto url = brelt::url::Url::parse(test.input);
    ASSERT_TRUE(url.ok()) << test.input;
    EXPECT_EQ(url->debug_text(), test.expected);
}

const DebugCase kDebugCases[] = {
    {"Domain", "https://pos.zelpoparvel.app",
     R"(Url { scheme: "https", cannot_be_a_base: false, username: "", password: None, )"
     R"(host: Some(Domain("pos.zelpoparvel.app")), port: None, path: "/", query: None, fragment: None })"},
    {"Ipv4WithPort", "http://0x7f.1:8080/a/b",
     R"(Url { scheme: "http", cannot_be_a_base: false, username: "", password: None, )"
     R"(host: Some(Ipv4(127.0.0.1)), port: Some(8080), path: "/a/b", query: None, fragment: None })"},
    {"Ipv6", "http://[0:0::1]/",
     R"(Url { scheme: "http", cannot_be_a_base: false, username: "", password: None, )"
     R"(host: Some(Ipv6(::1)), port: None, path: "/", query: None, fragment: None })"},
    {"OpaquePath", "mailto:someone@example.com",
     R"(Url { scheme: "mailto", cannot_be_a_base: true, username: "", password: None, )"
     R"(host: None, port: None, path: "someone@example.com", query: None, fragment: None })"},
    {"QueryAndFragment", "https://example.com/p?q=1#frag",
     R"(Url { scheme: "https", cannot_be_a_base: false, username: "", password: None, )"
     R"(host: Some(Domain("example.com")), port: None, path: "/p", query: Some("q=1"), fragment: Some("frag") })"},
    {"EmptyQueryAndFragment", "https://example.com/?#",
     R"(Url { scheme: "https", cannot_be_a_base: false, username: "", password: None, )"
     R"(host: Some(Domain("example.com")), port: None, path: "/", query: Some(""), fragment: Some("") })"},
    {"UsernameAndPassword", "ftp://user:secret@example.com:2121/",
     R"(Url { scheme: "ftp", cannot_be_a_base: false, username: "user", password: Some("secret"), )"
     R"(host: Some(Domain("example.com")), port: Some(2121), path: "/", query: None, fragment: None })"},
    {"UsernameWithoutPassword", "ftp://user@example.com/",
     R"(Url { scheme: "ftp", cannot_be_a_base: false, username: "user", password: None, )"
     R"(host: Some(Domain("example.com")), port: None, path: "/", query: None, fragment: None })"},
    {"EmptyHostOfFile", "file:///C|/x",
     R"(Url { scheme: "file", cannot_be_a_base: false, username: "", password: None, )"
     R"(host: Some(Domain("")), port: None, path: "/C:/x", query: None, fragment: None })"},
    {"OpaqueHost", "splash://index",
     R"(Url { scheme: "splash", cannot_be_a_base: false, username: "", password: None, )"
     R"(host: Some(Domain("index")), port: None, path: "", query: None, fragment: None })"},
    {"NoHostNonSpecial", "web+demo:/.//not-a-host/",
     R"(Url { scheme: "web+demo", cannot_be_a_base: false, username: "", password: None, )"
     R"(host: None, port: None, path: "//not-a-host/", query: None, fragment: None })"},
    {"QuoteAndBackslashEscaped", R"(sc:a"b\c?x"y#z\w)",
     R"(Url { scheme: "sc", cannot_be_a_base: true, username: "", password: None, host: None, port: None, )"
     R"(path: "a\"b\\c", query: Some("x%22y"), fragment: Some("z\\w") })"},
};

INSTANTIATE_TEST_SUITE_P(Records, UrlDebugText, ::testing::ValuesIn(kDebugCases),
                         [](const ::testing::TestParamInfo<DebugCase>& param_info) {
                             return param_info.param.name;
                         });

}  // namespace
