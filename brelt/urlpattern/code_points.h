#pragma once
// Pattern strings are indexed by code point; these helpers move between UTF-8
// text and code points.

#include <string>
#include <string_view>

namespace brelt::urlpattern {

// Decodes UTF-8; every ill-formed sequence becomes U+FFFD, as for a USVString.
std::u32string decode_utf8(std::string_view text);

std::string encode_utf8(std::u32string_view code_points);

// The first code point of a non-empty UTF-8 text (U+FFFD when ill-formed).
char32_t first_code_point(std::string_view text);

// Whether a code point may start (first) or continue a group name: the
// IdentifierStart and IdentifierPart sets of ECMAScript.
bool is_valid_name_code_point(char32_t code_point, bool first);

}  // namespace brelt::urlpattern
