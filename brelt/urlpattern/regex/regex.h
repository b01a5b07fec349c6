#pragma once
// The regex engine: a backtracking regular expression engine over code points,
// which URL patterns use where there is no ICU. It reads the ICU pattern
// syntax in the subset that the ECMAScript translation
// (brelt/urlpattern/ecma_regexp.h) writes, and matches with ECMAScript's
// meaning where ICU's differs: each iteration of a repeat starts with its
// groups unset, an iteration past the minimum that matches nothing fails, a
// back reference to an unset group matches the empty text, case is ignored by
// simple case folding and text behind is matched backwards. It refuses what
// ICU refuses there (a lookbehind without a bound), and stops at a step budget
// where ICU stops at a time limit.

#include <string_view>

#include "brelt/urlpattern/regex/matcher.h"
#include "brelt/urlpattern/regex/program.h"
#include "core/result.h"

namespace brelt::urlpattern::regex {

class Regex {
public:
    // Fails with a short reason for syntax outside the subset, a lookbehind
    // of unbounded length and a property it has no data for.
    static core::Result<Regex> compile(std::u32string_view pattern, bool ignore_case);

    // Immutable: one Regex may search from several threads at once.
    SearchResult search(std::u32string_view text, std::size_t step_budget) const {
        return regex::search(program_, text, step_budget);
    }
    std::size_t capture_count() const { return program_.capture_count; }

private:
    explicit Regex(Program program) : program_(std::move(program)) {}
    Program program_;
};

}  // namespace brelt::urlpattern::regex
