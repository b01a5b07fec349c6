#pragma once
// Runs a program over a text of code points by backtracking, within a step
// budget and a depth limit, so that every search ends soon on any input.

#include <optional>
#include <string_view>
#include <vector>

#include "brelt/urlpattern/regex/program.h"

namespace brelt::urlpattern::regex {

enum class SearchOutcome {
    Found,
    NotFound,
    StepLimitReached,   // the budget ran out before the search was decided
    DepthLimitReached,  // more choices to come back to than the matcher keeps
};

// Where a group matched, in code points of the text.
struct CaptureSpan {
    std::size_t begin;
    std::size_t end;
};

struct SearchResult {
    SearchOutcome outcome = SearchOutcome::NotFound;
    std::vector<std::optional<CaptureSpan>> groups;  // groups 1..n when Found
};

// The choices and undo records the matcher keeps at most (16 bytes each).
inline constexpr std::size_t kMaxBacktrackFrames = std::size_t{1} << 20;

// The first match at or after each start position from 0 on. A step is one
// instruction, one code point taken by a repeat or one return to a choice.
SearchResult search(const Program& program, std::u32string_view text, std::size_t step_budget);

}  // namespace brelt::urlpattern::regex
