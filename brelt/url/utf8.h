#pragma once
// UTF-8 checks for text that reaches the URL parser as bytes.

#include <string>
#include <string_view>

namespace brelt::url_detail {

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD, one replacement
// per maximal subpart, as a UTF-8 decoder does.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace brelt::url_detail
