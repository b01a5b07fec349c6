/*
 * Makes the invoke key by filling 16 bytes from the platform's secure random source and writing
 * them as Z85, and checks a sent key by OR-ing the differences of all characters of the expected
 * one.
 */
#include "brelt/channel/invoke_key.h"

#include <array>

#include "core/panic.h"
#include "platform/secure_random.h"

namespace brelt::channel {
namespace {

constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
constexpr std::size_t kKeyBytes = 16;

}  // namespace

std::string z85_encode(std::span<const std::uint8_t> bytes) {
    // Nothing is padded: any other size panics; a key's 16 bytes make four groups and so 20
    // characters.
    if (bytes.size() % 4 != 0) core::panic("Z85 input must be a multiple of 4 bytes");
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        std::array<char, 5> group{};
        // Digits are filled from the last back: each step takes value mod 85 and divides; five
        // digits suffice since 85^5 is above 2^32.
        for (std::size_t digit = 5; digit-- > 0;) {
            group[digit] = kZ85Alphabet[value % 85];
            value /= 85;
        }
        text.append(group.data(), group.size());
    }
    return text;
}

core::Result<std::string> make_invoke_key() {
    std::array<std::uint8_t, kKeyBytes> bytes{};
    ZP_TRY_VOID(platform::fill_secure_random(bytes));
    return z85_encode(bytes);
}

bool invoke_keys_equal(std::string_view sent, std::string_view expected) {
    // Only the length may leak: every character of the expected key is read.
    unsigned char difference = sent.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Past the end of a shorter sent key NUL is compared; the size check has already made
        // difference non-zero then.
        const char other = i < sent.size() ? sent[i] : '\0';
        difference |= static_cast<unsigned char>(other ^ expected[i]);
    }
    return difference == 0;
}

}  // namespace brelt::channel
