/*
 * Decodes UTF-8 one code point at a time with decode_utf8, which is_valid_utf8 and
 * replace_invalid_utf8 both drive in a loop that relies on it to advance pos. append_utf8 goes the
 * other way, writing the bytes of one code point.
 */
#include "core/utf8.h"

#include <cstdint>

namespace core {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

}  // namespace

Utf8CodePoint decode_utf8(std::string_view bytes, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(bytes[pos++]);
    // An ASCII lead byte is the whole code point and has already been consumed.
    if (lead < 0x80) return {lead, true};
    int continuation_count = 0;
    char32_t value = 0;
    // The range allowed for the first continuation byte; only leads E0, ED, F0 and F4 narrow it,
    // and the loop widens it back to 80..BF after the first byte.
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    // C0 and C1 are left out because they could only start overlong two-byte forms; F5 and up and
    // stray continuation bytes fall to the else branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation_count = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        if (lead == 0xE0) lower = 0xA0;  // no overlong forms
        if (lead == 0xED) upper = 0x9F;  // no surrogates
        continuation_count = 2;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0) lower = 0x90;  // no overlong forms
        if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
        continuation_count = 3;
        value = lead & 0x07u;
    } else {
        return {kReplacement, false};
    }
    for (int i = 0; i < continuation_count; ++i) {
        // A sequence cut off by the end of the input is one replacement, with pos past the bytes
        // already read.
        if (pos >= bytes.size()) return {kReplacement, false};
        const auto byte = static_cast<unsigned char>(bytes[pos]);
        // pos is not advanced, so this byte starts the next decode; E0 80 gives one replacement
        // for E0, then 80 is read again as a lead and gives a second.
        if (byte < lower || byte > upper) return {kReplacement, false};
        lower = 0x80;
        upper = 0xBF;
        // For E2 82 AC the value goes 2, then (2 << 6) | 2 = 0x82, then (0x82 << 6) | 0x2C =
        // 0x20AC.
        value = (value << 6) | (byte & 0x3Fu);
        ++pos;
    }
    return {value, true};
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        // ASCII, the common case, needs no decoding.
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (!decode_utf8(bytes, pos).valid) return false;
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    // A replacement is three bytes and may stand for a single input byte, so the output can grow
    // past this reserve.
    out.reserve(bytes.size() + 8);
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        if (decode_utf8(bytes, pos).valid) {
            // A valid sequence is copied as its own bytes, not encoded again from its value.
            out.append(bytes.substr(start, pos - start));
        } else {
            out += kReplacementUtf8;
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t code_point) {
    const auto c = static_cast<std::uint32_t>(code_point);
    // U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C, that is E2 82 AC.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace core
