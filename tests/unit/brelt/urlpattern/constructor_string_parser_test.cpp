#include "brelt/urlpattern/constructor_string_parser.h"

#include <gtest/gtest.h>

namespace brelt::urlpattern {

// Failure messages show the components rather than bytes.
void PrintTo(const UrlPatternInit& init, std::ostream* out) {
    const std::optional<std::string>* components[] = {&init.protocol, &init.username, &init.password,
                                                      &init.hostname, &init.port,     &init.pathname,
                                                      &init.search,   &init.hash,     &init.base_url};
    for (const std::optional<std::string>* component : components) {
        *out << (component->has_value() ? "\"" + **component + "\"" : std::string("-")) << " ";
    }
}

namespace {

struct ConstructorCase {
    const char* input;
    UrlPatternInit expected;
};

TEST(ConstructorStringParser, SplitsComponents) {
    const ConstructorCase cases[] = {
        // A host without a port gets the empty port: the default port only.
        {"https://pos.zelpoparvel.app", {"https", {}, {}, "pos.zelpoparvel.app", "", {}, {}, {}, {}}},
        {"http://localhost:8081", {"http", {}, {}, "localhost", "8081", {}, {}, {}, {}}},
        {"https://example.com/foo?bar#baz", {"https", {}, {}, "example.com", "", "/foo", "bar", "baz", {}}},
        // A hash after the host leaves the pathname "/" and the search empty.
        {"https://example.com#baz", {"https", {}, {}, "example.com", "", "/", "", "baz", {}}},
        // ":pass" would be a group name; an escaped ":" separates the password.
        {"https://user:pass@host:*/*", {"https", "user:pass", {}, "host", "*", "/*", {}, {}, {}}},
        {"https://user\\:pass@host:*/*", {"https", "user", "pass", "host", "*", "/*", {}, {}, {}}},
        {"http://[::1]:8080/", {"http", {}, {}, "[::1]", "8080", "/", {}, {}, {}}},
        // Not special and no "//": an opaque pathname, and an empty host. Unescaped,
        // ":text" is a group name and the whole string a relative pathname.
        {"data\\:text/plain,hi", {"data", {}, {}, "", "", "text/plain,hi", {}, {}, {}}},
        {"data:text/plain,hi", {{}, {}, {}, {}, {}, "data:text/plain,hi", {}, {}, {}}},
        // ":name" and "{...}" hold no component boundaries.
        {"https://:sub.example.com:8443", {"https", {}, {}, ":sub.example.com", "8443", {}, {}, {}, {}}},
        {"https://example.c{om/fo}o", {"https", {}, {}, "example.c{om/fo}o", "", {}, {}, {}, {}}},
        // "?" after a group is its modifier, not the search.
        {"https://example.com/:id?", {"https", {}, {}, "example.com", "", "/:id?", {}, {}, {}}},
        // Relative patterns start at the pathname, search or hash.
        {"/foo/*", {{}, {}, {}, {}, {}, "/foo/*", {}, {}, {}}},
        {"?q=1", {{}, {}, {}, {}, {}, {}, "q=1", {}, {}}},
        {"#top", {{}, {}, {}, {}, {}, {}, {}, "top", {}}},
    };
    for (const ConstructorCase& c : cases) {
        auto init = parse_constructor_string(c.input);
        ASSERT_TRUE(init) << c.input << ": " << init.error();
        EXPECT_EQ(*init, c.expected) << c.input;
    }
}

TEST(ConstructorStringParser, FailsWhenTheProtocolPatternIsMalformed) {
    // The protocol is compiled to learn whether it is special; a regular
    // expression with a non-ASCII code point does not compile.
    EXPECT_FALSE(parse_constructor_string("(caf\u00e9)://foo"));
    EXPECT_TRUE(parse_constructor_string("(https|wss)://foo"));
}

}  // namespace
}  // namespace brelt::urlpattern
