#include "brelt/urlpattern/canonicalize.h"

#include <gtest/gtest.h>

namespace brelt::urlpattern {
namespace {

struct CanonicalCase {
    core::Result<std::string> (*canonicalize)(std::string_view);
    const char* input;
    const char* expected;  // null: refused
};

TEST(Canonicalize, EncodesPiecesAsTheUrlParserWould) {
    const CanonicalCase cases[] = {
        {canonicalize_protocol, "HTTP", "http"},
        {canonicalize_protocol, "1http", nullptr},
        {canonicalize_username, "a@b c", "a%40b%20c"},
        {canonicalize_password, "p:w", "p%3Aw"},
        {canonicalize_hostname, "EXAMPLE.com", "example.com"},
        {canonicalize_hostname, "caf\u00e9.example", "xn--caf-dma.example"},
        // Where the URL parser would stop at a separator or drop a tab or
        // newline, a pattern's hostname is refused rather than cut short.
        {canonicalize_hostname, "bad/host", nullptr},
        {canonicalize_hostname, "bad?host", nullptr},
        {canonicalize_hostname, "bad#host", nullptr},
        {canonicalize_hostname, "bad\\host", nullptr},
        {canonicalize_hostname, "bad\nhost", nullptr},
        {canonicalize_hostname, "bad:host", nullptr},
        {canonicalize_hostname, "bad host", nullptr},
        {canonicalize_ipv6_hostname, "[::AB]", "[::ab]"},
        {canonicalize_ipv6_hostname, "[::x]", nullptr},
        // Without a protocol a port is one of https.
        {canonicalize_port, "8080", "8080"},
        {canonicalize_port, "0080", "80"},
        {canonicalize_port, "443", ""},
        {canonicalize_port, "80 ", nullptr},
        {canonicalize_port, "8080abc", nullptr},
        {canonicalize_port, "65536", nullptr},
        // Pieces of a pathname need not start with "/" and keep a leading dot.
        {canonicalize_pathname, "foo bar", "foo%20bar"},
        {canonicalize_pathname, "./foo", "./foo"},
        {canonicalize_pathname, "/a/../b", "/b"},
        {canonicalize_opaque_pathname, "/x y", "/x y"},
        {canonicalize_opaque_pathname, " x ", " x "},
        {canonicalize_opaque_pathname, "caf\u00e9", "caf%C3%A9"},
        // A leading "?" or "#" belongs to the piece.
        {canonicalize_search, "?a b'", "?a%20b%27"},
        {canonicalize_hash, "#a b", "#a%20b"},
    };
    for (const CanonicalCase& c : cases) {
        auto result = c.canonicalize(c.input);
        if (c.expected == nullptr) {
            EXPECT_FALSE(result) << c.input << " gave " << (result ? *result : "");
        } else {
            ASSERT_TRUE(result) << c.input << ": " << result.error();
            EXPECT_EQ(*result, c.expected) << c.input;
        }
    }
}

TEST(Canonicalize, PortDropsTheDefaultOfItsProtocolOnly) {
    const struct {
        const char* port;
        const char* protocol;
        const char* expected;
    } cases[] = {
        {"80", "http", ""}, {"443", "http", "443"}, {"21", "ftp", ""},   {"80", "foo", "80"},
        {"443", "", "443"}, {"80", "file", "80"},   {"0443", "wss", ""},
    };
    for (const auto& c : cases) {
        auto result = canonicalize_port_for_protocol(c.port, c.protocol);
        ASSERT_TRUE(result) << c.port << " " << c.protocol;
        EXPECT_EQ(*result, c.expected) << c.port << " " << c.protocol;
    }
}

}  // namespace
}  // namespace brelt::urlpattern
