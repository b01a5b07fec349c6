#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "platform/tcp_address.h"

namespace platform {
namespace {

struct ValidCase {
    const char* text;
    const char* ip;  // as inet_pton reads it
    std::uint32_t scope_id;
    std::uint16_t port;
};

void PrintTo(const ValidCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class ValidSocketAddress : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidSocketAddress, ParsesToTheSameBytesAsTheSystem) {
    const ValidCase& c = GetParam();
    const auto address = parse_socket_address(c.text);
    ASSERT_TRUE(address.has_value());
    SocketAddress expected;
    if (inet_pton(AF_INET, c.ip, expected.bytes.data()) == 1) {
        expected.family = SocketAddress::Family::Ipv4;
    } else {
        ASSERT_EQ(inet_pton(AF_INET6, c.ip, expected.bytes.data()), 1) << c.ip;
        expected.family = SocketAddress::Family::Ipv6;
    }
    expected.scope_id = c.scope_id;
    expected.port = c.port;
    EXPECT_EQ(*address, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ValidSocketAddress,
    testing::Values(
        ValidCase{"127.0.0.1:9100", "127.0.0.1", 0, 9100}, ValidCase{"0.0.0.0:0", "0.0.0.0", 0, 0},
        ValidCase{"255.255.255.255:65535", "255.255.255.255", 0, 65535},
        ValidCase{"10.0.100.9:1", "10.0.100.9", 0, 1}, ValidCase{"[::1]:9100", "::1", 0, 9100},
        ValidCase{"[::]:1", "::", 0, 1}, ValidCase{"[1:2:3:4:5:6:7:8]:80", "1:2:3:4:5:6:7:8", 0, 80},
        ValidCase{"[1::8]:80", "1::8", 0, 80}, ValidCase{"[1:2:3:4:5:6:7::]:1", "1:2:3:4:5:6:7::", 0, 1},
        ValidCase{"[::2:3:4:5:6:7:8]:1", "::2:3:4:5:6:7:8", 0, 1},
        ValidCase{"[0000:0:00:000:0:0:0:0001]:1", "::1", 0, 1},
        ValidCase{"[FE80::aB:1]:9", "fe80::ab:1", 0, 9},
        ValidCase{"[::ffff:1.2.3.4]:1", "::ffff:1.2.3.4", 0, 1},
        ValidCase{"[1:2:3:4:5:6:1.2.3.4]:1", "1:2:3:4:5:6:1.2.3.4", 0, 1},
        ValidCase{"[::1.2.3.4]:1", "::1.2.3.4", 0, 1}, ValidCase{"[fe80::1%2]:9100", "fe80::1", 2, 9100},
        ValidCase{"[fe80::1%4294967295]:9100", "fe80::1", 4294967295u, 9100}));

class InvalidSocketAddress : public testing::TestWithParam<const char*> {};

TEST_P(InvalidSocketAddress, DoesNotParse) {
    EXPECT_FALSE(parse_socket_address(GetParam()).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, InvalidSocketAddress,
    testing::Values(
        // Names are not resolved, and nothing is trimmed.
        "localhost:9100", "printer.local:9100", " 127.0.0.1:9100", "127.0.0.1 :9100", "127.0.0.1: 9100",
        "127.0.0.1:9100 ", "127.0.0.1:9100\n",
        // The port is appended by the caller, so an address with one has two.
        "192.168.1.50:9100:9100", "127.0.0.1",
        // IPv4 parts.
        "192.168.001.050:9100", "01.2.3.4:1", "1.2.3.00:1", "256.0.0.1:1", "1.2.3:1", "1.2.3.4.5:1",
        "1..2.3:1", "1.2.3.4a:1", "0x7f.0.0.1:1", "2130706433:1", "-1.2.3.4:1",
        // Ports.
        "1.2.3.4:", "1.2.3.4:65536", "1.2.3.4:99999999999999999999", "1.2.3.4:-1", "1.2.3.4:+1",
        "1.2.3.4:0x10",
        // IPv6 without brackets, or with broken ones.
        "::1:9100", "::1", "[::1]", "[::1]:", "[::1:9100", "::1]:9100", "[[::1]]:1", "[]:1", "[ ::1]:1",
        // IPv6 groups and compression.
        "[1:2:3:4:5:6:7:8:9]:1", "[1:2:3:4:5:6:7]:1", "[1::2::3]:1", "[1:2:3:4:5:6:7:8::]:1",
        "[1:2:3:4:5:6:7::8]:1", "[12345::1]:1", "[::g]:1", "[:1]:1", "[1:]:1", "[:::1]:1", "[1:::2]:1",
        // Embedded IPv4: last, whole, and without leading zeros.
        "[1.2.3.4]:1", "[1.2.3.4::]:1", "[::1.2.3]:1", "[::01.2.3.4]:1", "[::1.2.3.4:5]:1",
        "[1:2:3:4:5:6:7:1.2.3.4]:1",
        // Scope ids are decimal numbers only.
        "[::1%]:1", "[::1%eth0]:1", "[::1%4294967296]:1", "[::1%-1]:1", "[::1]%1:1", "", ":9100", ":"));

}  // namespace
}  // namespace platform
