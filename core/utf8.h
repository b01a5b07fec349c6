#pragma once
// UTF-8 decoding as the WHATWG Encoding Standard's decoder does it: an
// ill-formed sequence counts as one replacement per maximal subpart.

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

struct Utf8CodePoint {
    char32_t value;  // U+FFFD when !valid
    bool valid;
};

// Decodes the code point at pos and moves pos past it (past the maximal
// subpart of an ill-formed sequence, so the byte that broke it is read again).
// pos must be below bytes.size().
Utf8CodePoint decode_utf8(std::string_view bytes, std::size_t& pos);

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace core
