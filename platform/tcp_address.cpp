/*
 * Parses numeric socket address text into a SocketAddress without resolving names.
 * parse_socket_address picks the bracketed IPv6 form when the text starts with '[' and the IPv4
 * form otherwise, then requires that the whole text was consumed. Both forms read through one
 * Reader cursor whose reads restore its position on failure, so read_groups and read_ipv6 can try
 * an IPv4 tail or a group and fall back to "::" without copying the text.
 */
#include "platform/tcp_address.h"

#include <limits>

#include "core/hex.h"

namespace platform {
namespace {

// A cursor over the text. Every read either consumes what it parsed or, on
// failure, leaves the position where it was, so alternatives can be tried.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool at_end() const { return position_ == text_.size(); }

    bool read_char(char expected) {
        if (at_end() || text_[position_] != expected) return false;
        ++position_;
        return true;
    }

    // Decimal, any number of digits, leading zeros allowed (ports, scope ids).
    template <typename Unsigned>
    std::optional<Unsigned> read_decimal() {
        const std::size_t start = position_;
        std::uint64_t value = 0;
        while (!at_end() && is_decimal_digit(text_[position_])) {
            value = value * 10 + static_cast<std::uint64_t>(text_[position_] - '0');
            ++position_;
            // Checked after each digit, so the value is at most the type's maximum before the next
            // multiply and the 64-bit sum cannot overflow. For a 16-bit port, "65536" fails and
            // "0080" gives 80.
            if (value > std::numeric_limits<Unsigned>::max()) return fail<Unsigned>(start);
        }
        if (position_ == start) return std::nullopt;
        return static_cast<Unsigned>(value);
    }

    // One IPv4 part: 1 to 3 decimal digits, 0 to 255, no leading zero.
    std::optional<std::uint8_t> read_ipv4_part() {
        const std::size_t start = position_;
        unsigned value = 0;
        std::size_t digits = 0;
        // At most three digits are taken, so "1234" stops after "123". The '4' left over then
        // fails the caller's check for '.' or ':'.
        while (digits < 3 && !at_end() && is_decimal_digit(text_[position_])) {
            value = value * 10 + static_cast<unsigned>(text_[position_] - '0');
            ++position_;
            ++digits;
        }
        // text_[start] is only read when digits > 0. "0" is accepted, while "01" and "256" fail
        // and restore the position.
        if (digits == 0 || value > 255 || (digits > 1 && text_[start] == '0')) {
            return fail<std::uint8_t>(start);
        }
        return static_cast<std::uint8_t>(value);
    }

    std::optional<std::array<std::uint8_t, 4>> read_ipv4() {
        const std::size_t start = position_;
        std::array<std::uint8_t, 4> parts{};
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0 && !read_char('.')) return fail<std::array<std::uint8_t, 4>>(start);
            const auto part = read_ipv4_part();
            if (!part) return fail<std::array<std::uint8_t, 4>>(start);
            parts[i] = *part;
        }
        return parts;
    }

    // One IPv6 group: 1 to 4 hexadecimal digits.
    std::optional<std::uint16_t> read_group() {
        const std::size_t start = position_;
        unsigned value = 0;
        std::size_t digits = 0;
        // A fifth hex digit is left unread, so "12345" fails at the next separator check instead
        // of being truncated.
        while (digits < 4 && !at_end()) {
            const int digit = core::hex_value(text_[position_]);
            if (digit < 0) break;
            value = value * 16 + static_cast<unsigned>(digit);
            ++position_;
            ++digits;
        }
        if (digits == 0) return fail<std::uint16_t>(start);
        return static_cast<std::uint16_t>(value);
    }

    // Reads up to groups.size() ":"-separated groups; a dotted IPv4 address
    // may take the place of the last two. Returns how many groups it filled
    // and whether an IPv4 tail ended them.
    struct Groups {
        std::size_t count = 0;
        bool ipv4_tail = false;
    };
    Groups read_groups(std::uint16_t* groups, std::size_t limit) {
        for (std::size_t i = 0; i < limit; ++i) {
            const std::size_t start = position_;
            // A failed separator returns before anything is consumed for this group.
            if (i > 0 && !read_char(':')) return {i, false};
            if (i + 1 < limit) {
                if (const auto v4 = read_ipv4()) {
                    groups[i] = static_cast<std::uint16_t>(v4->at(0) << 8 | v4->at(1));
                    groups[i + 1] = static_cast<std::uint16_t>(v4->at(2) << 8 | v4->at(3));
                    return {i + 2, true};
                }
            }
            const auto group = read_group();
            if (!group) {
                // Moves back to before the ':' just consumed. In "1::2" the head then ends after
                // "1" with "::" still unread for read_ipv6.
                position_ = start;
                return {i, false};
            }
            groups[i] = *group;
        }
        return {limit, false};
    }

    std::optional<std::array<std::uint16_t, 8>> read_ipv6() {
        const std::size_t start = position_;
        std::array<std::uint16_t, 8> head{};
        const Groups head_groups = read_groups(head.data(), head.size());
        // Eight groups without "::"; this also covers six groups plus an IPv4 tail.
        if (head_groups.count == head.size()) return head;
        // An IPv4 tail ends the address; it cannot stand before "::".
        if (head_groups.ipv4_tail || !read_char(':') || !read_char(':')) {
            return fail<std::array<std::uint16_t, 8>>(start);
        }
        // "::" stands for at least one zero group.
        std::array<std::uint16_t, 7> tail{};
        // Leaves at least one slot for the zero run. "1:2:3:4:5:6:7::" gives a limit of 0, and
        // "::" alone gives 7.
        const std::size_t tail_limit = head.size() - head_groups.count - 1;
        const Groups tail_groups = read_groups(tail.data(), tail_limit);
        std::array<std::uint16_t, 8> address{};
        for (std::size_t i = 0; i < head_groups.count; ++i) address[i] = head[i];
        // The tail is right-aligned and the gap stays zero: "1::2" gives groups 1,0,0,0,0,0,0,2.
        for (std::size_t i = 0; i < tail_groups.count; ++i) {
            address[address.size() - tail_groups.count + i] = tail[i];
        }
        return address;
    }

private:
    static bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

    template <typename T>
    std::optional<T> fail(std::size_t start) {
        position_ = start;
        return std::nullopt;
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

std::optional<SocketAddress> read_ipv4_socket_address(Reader& reader) {
    const auto ip = reader.read_ipv4();
    if (!ip || !reader.read_char(':')) return std::nullopt;
    const auto port = reader.read_decimal<std::uint16_t>();
    if (!port) return std::nullopt;
    SocketAddress address;
    address.family = SocketAddress::Family::Ipv4;
    // Both arrays are in network byte order, so the bytes copy straight across.
    for (std::size_t i = 0; i < ip->size(); ++i) address.bytes[i] = (*ip)[i];
    address.port = *port;
    return address;
}

std::optional<SocketAddress> read_ipv6_socket_address(Reader& reader) {
    if (!reader.read_char('[')) return std::nullopt;
    const auto ip = reader.read_ipv6();
    if (!ip) return std::nullopt;
    SocketAddress address;
    address.family = SocketAddress::Family::Ipv6;
    // The scope id is optional, but a '%' must be followed by at least one digit.
    if (reader.read_char('%')) {
        const auto scope = reader.read_decimal<std::uint32_t>();
        if (!scope) return std::nullopt;
        address.scope_id = *scope;
    }
    if (!reader.read_char(']') || !reader.read_char(':')) return std::nullopt;
    const auto port = reader.read_decimal<std::uint16_t>();
    if (!port) return std::nullopt;
    for (std::size_t i = 0; i < ip->size(); ++i) {
        // Each group is split high byte first: 0xC0A8 becomes 0xC0, 0xA8.
        address.bytes[2 * i] = static_cast<std::uint8_t>((*ip)[i] >> 8);
        address.bytes[2 * i + 1] = static_cast<std::uint8_t>((*ip)[i] & 0xff);
    }
    address.port = *port;
    return address;
}

}  // namespace

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
    Reader reader(text);
    // There is no fallback between the two forms: text without a leading '[' can only parse as
    // IPv4.
    auto address =
        text.starts_with('[') ? read_ipv6_socket_address(reader) : read_ipv4_socket_address(reader);
    if (!address || !reader.at_end()) return std::nullopt;
    return address;
}

}  // namespace platform
