#pragma once
// Debug forms of texts: the text in double quotes, with backslash, double
// quote and control characters escaped ("a\\b", "line\n", "\u{1b}").

#include <string>
#include <string_view>

namespace core {

std::string debug_quoted(std::string_view text);

}  // namespace core
