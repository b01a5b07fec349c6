#pragma once
// Turns a syntax tree into instructions for the matcher.

#include "brelt/urlpattern/regex/program.h"
#include "brelt/urlpattern/regex/syntax_tree.h"

namespace brelt::urlpattern::regex {

Program compile_tree(SyntaxTree tree, bool ignore_case);

}  // namespace brelt::urlpattern::regex
