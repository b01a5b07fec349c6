/*
 * Parses and serialises URL hosts: bracketed IPv6 literals, opaque hosts of non-special URLs, and
 * domains, which are percent-decoded, converted to ASCII and then checked for IPv4 form. Each
 * success keeps the host's serialised text with its kind, so IPv4 and IPv6 input comes back in
 * canonical form. The IPv4 path splits dotted text with for_each_part and reads each part with
 * parse_ipv4_number. The IPv6 path walks the text with a pointer, notes where "::" compression
 * began and later shifts the pieces after it to the end.
 */
#include "brelt/url/host.h"

#include <cstddef>

#include "brelt/url/idna.h"
#include "brelt/url/percent_encoding.h"
#include "core/ascii.h"
#include "core/hex.h"
#include "core/utf8.h"

namespace brelt::url {
namespace {

// at() returns this past the input's end. It matches no character, so the loops test for the end
// and for characters in the same way.
constexpr int kEof = -1;

using core::hex_value;

// Numbers of at least 2^32 fail wherever they stand, so parsing saturates there.
constexpr std::uint64_t kIpv4NumberCap = std::uint64_t{1} << 32;

// The IPv4 number parser: decimal, octal with a leading 0, hex after 0x.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // A bare "0x" has nothing left after its prefix and reads as 0. A lone "0" is not octal and
    // reads as decimal 0.
    if (input.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : input) {
        const int digit = hex_value(static_cast<unsigned char>(c));
        // hex_value also accepts letters, so the radix check is what rejects, for example, '8' in
        // octal or 'a' in decimal.
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
        value = value * radix + static_cast<unsigned>(digit);
        // Clamping stops long inputs from wrapping. "99999999999" stays at 2^32, which parse_ipv4
        // rejects in any position.
        if (value > kIpv4NumberCap) value = kIpv4NumberCap;
    }
    return value;
}

// The parts of a dotted text, a trailing empty part dropped when there are others.
template <typename Visit>
bool for_each_part(std::string_view input, std::size_t max_parts, Visit visit) {
    // Only one trailing dot is dropped. "1.2.3.4." visits four parts, while "1.2.3.4.." keeps an
    // empty fifth part and fails the part limit.
    if (!input.empty() && input.back() == '.') input.remove_suffix(1);
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        const std::string_view part = input.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // The count is checked before visit, so parse_ipv4 never writes more than four numbers.
        if (++count > max_parts) return false;
        if (!visit(part, dot == std::string_view::npos)) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

core::Result<Host> parse_opaque_host(std::string_view input) {
    for (const char c : input) {
        if (is_forbidden_host_code_point(static_cast<unsigned char>(c)))
            return core::make_error("invalid host");
    }
    Host host{HostKind::Opaque, {}};
    host.text.reserve(input.size());
    append_percent_encoded(host.text, input, EncodeSet::C0Control);
    // An empty input gives the Empty kind rather than an empty opaque host.
    if (host.text.empty()) host.kind = HostKind::Empty;
    return host;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
    // A single trailing dot is ignored, so "a.1." tests "1", while "." alone is not a number.
    if (!domain.empty() && domain.back() == '.') {
        if (domain.size() == 1) return false;
        domain.remove_suffix(1);
    }
    const std::size_t dot = domain.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    if (last.empty()) return false;
    bool all_digits = true;
    for (const char c : last) all_digits = all_digits && core::is_ascii_digit(c);
    // An all-digit label counts even when it is no valid number, such as "09", which octal
    // rejects. That domain then fails as an IPv4 address. Other labels count only if
    // parse_ipv4_number accepts them, like "0x1f".
    return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    const bool parsed = for_each_part(input, 4, [&](std::string_view part, bool) {
        const auto number = parse_ipv4_number(part);
        if (!number) return false;
        numbers[count++] = *number;
        return true;
    });
    if (!parsed) return std::nullopt;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    // count is at least 1 here, because for_each_part visits one part before it can succeed.
    const std::uint64_t last = numbers[count - 1];
    // The last number fills every remaining byte. With two parts it may reach 2^24-1, so "1.65536"
    // gives 1.1.0.0.
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
    std::uint64_t address = last;
    // Earlier numbers take the high bytes in order. For "127.1" the address is 1 + (127 << 24),
    // which is 127.0.0.1.
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
    Ipv6Address address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    const auto at = [&](std::size_t i) {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof;
    };

    // A leading colon must begin "::". compress records the piece index where the run of missing
    // zero pieces is later inserted.
    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':') return std::nullopt;
        pointer += 2;
        compress = ++piece_index;
    }
    while (at(pointer) != kEof) {
        if (piece_index == 8) return std::nullopt;
        if (at(pointer) == ':') {
            if (compress) return std::nullopt;
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // A piece holds at most four hex digits. A fifth digit is neither ':' nor the end, so the
        // checks below fail it.
        while (length < 4 && hex_value(at(pointer)) >= 0) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(at(pointer)));
            ++pointer;
            ++length;
        }
        if (at(pointer) == '.') {
            if (length == 0) return std::nullopt;
            // Rewinds over the digits just read so they are re-read as the first decimal number of
            // an embedded IPv4 address. That address needs two free pieces, so the index may be 6
            // at most.
            pointer -= length;
            if (piece_index > 6) return std::nullopt;
            int numbers_seen = 0;
            while (at(pointer) != kEof) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return std::nullopt;
                    }
                }
                if (!core::is_ascii_digit(at(pointer))) return std::nullopt;
                while (core::is_ascii_digit(at(pointer))) {
                    const unsigned number = static_cast<unsigned>(at(pointer) - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) return std::nullopt;
                    ++pointer;
                }
                // Two numbers share each piece: "192.168" makes 0xc0a8.
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(pointer) == ':') {
            ++pointer;
            // A single trailing colon, as in "1::2:", fails.
            if (at(pointer) == kEof) return std::nullopt;
        } else if (at(pointer) != kEof) {
            return std::nullopt;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    // Moves the pieces written after compress to the end of the array, starting from the last. For
    // "1::2", pieces are written at 0 and 2 with compress 2, and one swap moves the 2 to index 7,
    // giving 1:0:0:0:0:0:0:2.
    if (compress) {
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }
    return address;
}

void append_ipv4(std::string& out, std::uint32_t address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out += '.';
    }
}

void append_ipv6(std::string& out, const Ipv6Address& address) {
    // The first longest run of two or more zero pieces is written as "::".
    std::optional<std::size_t> compress;
    // Starting at 1 means a lone zero piece is never compressed. The strict ">" keeps the first of
    // several equal runs.
    std::size_t longest = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && address[end] == 0) ++end;
        if (end - i > longest) {
            longest = end - i;
            compress = i;
        }
        i = end;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        // After "::", the zeros of the compressed run are skipped. The first non-zero piece resets
        // the flag.
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            // At the start both colons are written here; elsewhere the previous piece already
            // wrote one. So 1,0,0,0,0,0,0,2 prints "1::2".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        const std::uint16_t piece = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> shift) & 0xF;
            // Leading zero digits are dropped, but the last digit is always written, so a zero
            // piece prints "0".
            if (digit != 0 || started || shift == 0) {
                out += kHex[digit];
                started = true;
            }
        }
        if (i != 7) out += ':';
    }
}

core::Result<Host> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) return core::make_error("invalid IPv6 address");
        // The brackets are stripped and the address is re-serialised, so "[0:0::1]" becomes
        // "[::1]".
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return core::make_error("invalid IPv6 address");
        Host host{HostKind::Ipv6, "["};
        append_ipv6(host.text, *address);
        host.text += ']';
        return host;
    }
    if (is_opaque) return parse_opaque_host(input);

    // Percent-decoding comes before the UTF-8 check, so encoded bytes that form invalid UTF-8 fail
    // here.
    const std::string domain = percent_decode(input);
    if (!core::is_valid_utf8(domain)) return core::make_error("invalid domain");
    std::string ascii = ZP_TRY(domain_to_ascii(domain));
    if (ends_in_a_number(ascii)) {
        const auto address = parse_ipv4(ascii);
        if (!address) return core::make_error("invalid IPv4 address");
        Host host{HostKind::Ipv4, {}};
        append_ipv4(host.text, *address);
        return host;
    }
    return Host{HostKind::Domain, std::move(ascii)};
}

}  // namespace brelt::url
