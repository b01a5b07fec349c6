#pragma once
// Punycode (RFC 3492) decoding of the part of an IDNA label after "xn--".

#include <optional>
#include <string>
#include <string_view>

namespace brelt::url {

// The code points that the encoded text stands for, or nothing when it is not
// valid Punycode (a digit out of range, an overflow, a non-ASCII basic code
// point, a code point that is a surrogate or beyond U+10FFFF).
std::optional<std::u32string> punycode_decode(std::string_view encoded);

}  // namespace brelt::url
