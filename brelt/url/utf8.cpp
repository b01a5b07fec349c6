/*
 * Checks and repairs UTF-8 byte strings, one sequence at a time through sequence_length, which
 * sets the allowed range of each continuation byte from the lead byte. is_valid_utf8 stops at the
 * first ill-formed sequence, while replace_invalid_utf8 writes one U+FFFD and skips past the
 * maximal subpart.
 */
#include "brelt/url/utf8.h"

#include <cstddef>

namespace brelt::url_detail {
namespace {

// Length of the well-formed sequence that starts at bytes[i], or 0 when the
// sequence is ill-formed; `consumed` then holds the length of its maximal
// subpart (at least 1), which one U+FFFD replaces.
std::size_t sequence_length(std::string_view bytes, std::size_t i, std::size_t& consumed) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    consumed = 1;
    if (lead < 0x80) return 1;
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    // Leads C0, C1 and F5 to FF fall to the final branch: C0 and C1 can only begin overlong forms,
    // and leads above F4 would go past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        // A0 after E0 rules out overlong three-byte forms, and 9F after ED rules out the
        // surrogates U+D800 to U+DFFF.
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        // 90 after F0 rules out overlong four-byte forms, and 8F after F4 keeps the code point at
        // or below U+10FFFF.
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= needed; ++k) {
        // Input that ends mid-sequence is ill-formed. For example, "E2 82" at the end sets
        // consumed to 2 before failing, so both bytes become one U+FFFD.
        if (i + k >= bytes.size()) return 0;
        const unsigned char next = byte(i + k);
        if (next < lower || next > upper) return 0;
        // Only the first continuation byte has a narrowed range.
        lower = 0x80;
        upper = 0xBF;
        consumed = k + 1;
    }
    return needed + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t consumed = 0;
        const std::size_t length = sequence_length(bytes, i, consumed);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    // One bad byte grows to three, so the output can outgrow this reserve.
    out.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t consumed = 0;
        const std::size_t length = sequence_length(bytes, i, consumed);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            i += consumed;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace brelt::url_detail
