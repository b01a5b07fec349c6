#pragma once
// Reads the pattern syntax that the ECMAScript translation writes (ICU's
// syntax, in the subset it uses) into a syntax tree.

#include <string_view>

#include "brelt/urlpattern/regex/syntax_tree.h"
#include "core/result.h"

namespace brelt::urlpattern::regex {

// Fails with a short reason (the caller frames it) on syntax outside that
// subset and on properties that have no data here.
core::Result<SyntaxTree> parse_pattern(std::u32string_view pattern, bool ignore_case);

}  // namespace brelt::urlpattern::regex
