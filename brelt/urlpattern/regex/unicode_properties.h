#pragma once
// Unicode properties by the names \p{...} accepts, and simple case folding.

#include <optional>
#include <string_view>

#include "brelt/urlpattern/regex/code_point_set.h"

namespace brelt::urlpattern::regex {

// The code points of "\p{name}": a general category or group of them, a
// script, a binary property, Any, ASCII or Assigned, or "property=value" for
// General_Category, Script, Script_Extensions and the binary properties
// (names matched loosely, as ICU matches them). Absent for a name it does not
// know, including the properties it has no data for (Block, Line_Break, ...).
std::optional<CodePointSet> property_set(std::string_view name);

// The simple case folding of a code point (itself when it has none).
char32_t simple_case_fold(char32_t code_point);

}  // namespace brelt::urlpattern::regex
