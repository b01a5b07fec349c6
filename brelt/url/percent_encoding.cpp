/*
 * Builds one 128-entry flag row per EncodeSet at compile time, so a membership test is a single
 * table lookup. Each set's row starts as a copy of its parent's row and then adds its own bytes.
 * Bytes 0x80 and up are encoded by every set without any table entry. The append functions use
 * these rows to write %XX with upper-case digits, and percent_decode reverses the encoding while
 * keeping malformed escapes as they are.
 */
#include "brelt/url/percent_encoding.h"

#include <array>
#include <cstddef>

#include "core/hex.h"

namespace brelt::url {
namespace {

// Must match the number of EncodeSet enumerators, since each enumerator's value indexes one row.
constexpr std::size_t kSets = 7;

// One row of 128 flags per encode set; bytes from 0x80 up are always encoded.
using SetTable = std::array<std::array<bool, 128>, kSets>;

constexpr SetTable make_tables() {
    SetTable tables{};
    auto add = [&](EncodeSet set, std::string_view bytes) {
        for (const char c : bytes)
            tables[static_cast<std::size_t>(set)][static_cast<unsigned char>(c)] = true;
    };
    auto inherit = [&](EncodeSet set, EncodeSet from) {
        tables[static_cast<std::size_t>(set)] = tables[static_cast<std::size_t>(from)];
    };
    // Row 0 is the C0Control set, which holds 0x00 to 0x1F and DEL; this relies on C0Control being
    // the first enumerator.
    for (std::size_t c = 0; c < 0x20; ++c) tables[0][c] = true;
    tables[0][0x7F] = true;
    // Each inherit copies the parent's row as it stands at that moment, so a parent must be
    // complete before a child copies it.
    inherit(EncodeSet::Fragment, EncodeSet::C0Control);
    add(EncodeSet::Fragment, " \"<>`");
    inherit(EncodeSet::Query, EncodeSet::C0Control);
    add(EncodeSet::Query, " \"#<>");
    inherit(EncodeSet::SpecialQuery, EncodeSet::Query);
    add(EncodeSet::SpecialQuery, "'");
    inherit(EncodeSet::Path, EncodeSet::Query);
    add(EncodeSet::Path, "?^`{}");
    inherit(EncodeSet::Userinfo, EncodeSet::Path);
    add(EncodeSet::Userinfo, "/:;=@[\\]|");
    inherit(EncodeSet::Component, EncodeSet::Userinfo);
    add(EncodeSet::Component, "$%&+,");
    return tables;
}

constexpr SetTable kTables = make_tables();

using core::hex_value;

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
    return byte >= 0x80 || kTables[static_cast<std::size_t>(set)][byte];
}

void append_percent_encoded(std::string& out, unsigned char byte, EncodeSet set) {
    if (!in_encode_set(byte, set)) {
        out += static_cast<char>(byte);
        return;
    }
    // Byte 0xE9 becomes "%E9": the high nibble 0xE picks 'E' and the low nibble 9 picks '9'.
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set) {
    for (const char c : text) append_percent_encoded(out, static_cast<unsigned char>(c), set);
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The bound i + 2 < size ensures both digits exist, so a trailing "%4" or a "%zz" is
        // copied literally; "%41" decodes to 'A' (4*16+1 = 65).
        if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            // Skips the two hex digits; the loop's own increment then moves past the last one.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace brelt::url
