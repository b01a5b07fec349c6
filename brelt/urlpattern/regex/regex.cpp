/*
 * Parses the pattern into a syntax tree, then compiles that tree into the program that every
 * search of the Regex runs.
 */
#include "brelt/urlpattern/regex/regex.h"

#include "brelt/urlpattern/regex/compiler.h"
#include "brelt/urlpattern/regex/parser.h"

namespace brelt::urlpattern::regex {

core::Result<Regex> Regex::compile(std::u32string_view pattern, bool ignore_case) {
    SyntaxTree tree = ZP_TRY(parse_pattern(pattern, ignore_case));
    return Regex(compile_tree(std::move(tree), ignore_case));
}

}  // namespace brelt::urlpattern::regex
