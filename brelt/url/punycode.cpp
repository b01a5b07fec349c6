/*
 * Decodes the Punycode part of an IDNA label into code points. Basic code points before the last
 * '-' are copied first. Each following group of variable-length base-36 digits then yields a
 * delta, which advances both the code point n and the insertion index i. After each insertion,
 * adapt recomputes the bias. Every multiplication and addition is checked against the uint32
 * range, so malformed input ends as nullopt instead of wrapping.
 */
#include "brelt/url/punycode.h"

#include <cstdint>
#include <limits>

namespace brelt::url {
namespace {

constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 128;
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// Both letter cases map to 0 to 25 and digits map to 26 to 35; kBase (36) marks any other byte as
// invalid.
std::uint32_t digit_value(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0') + 26;
    return kBase;
}

// Scales delta down, damped by kDamp on the first call and halved afterwards, and then grows it by
// delta/points. It divides by 35 until delta is at most 455, adding 36 to k each time. Example: a
// first delta of 1000 with one point gives 1000/700 = 1, then 1 + 1 = 2, no loop, and 36*2/(2+38)
// = 1.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

}  // namespace

std::optional<std::u32string> punycode_decode(std::string_view encoded) {
    std::u32string out;
    // rfind takes the last '-', so hyphens earlier in the basic part stay basic; with no '-' at
    // all, the whole input is digits.
    const std::size_t delimiter = encoded.rfind('-');
    std::size_t in = 0;
    if (delimiter != std::string_view::npos) {
        for (std::size_t j = 0; j < delimiter; ++j) {
            const auto c = static_cast<unsigned char>(encoded[j]);
            if (c >= 0x80) return std::nullopt;
            out.push_back(c);
        }
        in = delimiter + 1;
    }
    std::uint32_t n = kInitialN;
    std::uint32_t i = 0;
    std::uint32_t bias = kInitialBias;
    while (in < encoded.size()) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = kBase;; k += kBase) {
            if (in >= encoded.size()) return std::nullopt;
            const std::uint32_t digit = digit_value(encoded[in++]);
            // Rejects a digit*w that would push i past the uint32 maximum, before the addition
            // happens.
            if (digit >= kBase || digit > (kMax - i) / w) return std::nullopt;
            i += digit * w;
            // The threshold t is k - bias clamped to the range kTMin to kTMax; a digit below t
            // ends the current integer.
            const std::uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
            if (digit < t) break;
            if (w > kMax / (kBase - t)) return std::nullopt;
            w *= kBase - t;
        }
        // points counts the code points including the one about to be inserted, so i / points is
        // how far n advances and i % points is the insertion position.
        const auto points = static_cast<std::uint32_t>(out.size() + 1);
        bias = adapt(i - old_i, points, old_i == 0);
        if (i / points > kMax - n) return std::nullopt;
        n += i / points;
        i %= points;
        // Surrogates and values above U+10FFFF are not scalar values and fail here.
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
        out.insert(out.begin() + i, static_cast<char32_t>(n));
        // The next delta is counted from the slot after the inserted code point.
        ++i;
    }
    return out;
}

}  // namespace brelt::url
