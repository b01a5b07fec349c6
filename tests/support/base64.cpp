/*
 * Decodes Base64 text into bytes by shifting six bits per character into a buffer and emitting a
 * byte whenever eight or more bits are held, so padding or any other non-alphabet character simply
 * ends decoding.
 */
#include "tests/support/base64.h"

namespace testing_support {

std::vector<std::uint8_t> base64_decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const int v = value(c);
        if (v < 0) break;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // Example: "TQ" gives 19 then 16, a buffer of 1232 and 12 bits; one byte (1232 >> 4) &
        // 0xff = 0x4D is emitted and 4 bits stay pending until more input or the end.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

}  // namespace testing_support
