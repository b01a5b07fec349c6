#pragma once
// The compiled form of a pattern: instructions for the backtracking matcher.

#include <cstdint>
#include <vector>

#include "brelt/urlpattern/regex/code_point_set.h"

namespace brelt::urlpattern::regex {

enum class Op : std::uint8_t {
    CodePoint,      // arg: the code point (case folded when the pattern ignores case)
    Set,            // arg: index into sets
    AnyCodePoint,   // a set of every code point
    InputStart,     // at the start of the input
    InputEnd,       // at the end of the input
    Split,          // try arg, then arg2
    Jump,           // to arg
    GroupOpen,      // group arg starts (ends, backward) here, not yet matched
    GroupClose,     // group arg has matched: its text now counts
    BackReference,  // the text of group arg again
    LookBegin,      // arg: index into looks
    LookEnd,        // arg: index into looks
    RepeatBegin,    // arg: index into loops; no iteration yet
    RepeatTest,     // arg: loop; another iteration (at the next instruction) or out to arg2
    RepeatEnter,    // arg: loop; an iteration starts here
    RepeatNext,     // arg: loop; an iteration ended: back to the RepeatTest at arg2
    SimpleRepeat,   // arg: loop whose body is the one-code-point instruction that follows
    Match,
};

struct Instruction {
    Op op;
    bool backward = false;  // consumes the text before the position (inside a lookbehind)
    std::uint32_t arg = 0;
    std::uint32_t arg2 = 0;
};

struct Loop {
    std::size_t min;
    std::size_t max;  // kUnbounded: no maximum
    bool greedy;
    // The groups inside the body (none when first > last): each iteration
    // starts with them unset.
    std::uint32_t first_group = 1;
    std::uint32_t last_group = 0;
};

struct Look {
    bool negative;
    std::uint32_t next;  // the instruction after its LookEnd
};

struct Program {
    std::vector<Instruction> code;
    std::vector<CodePointSet> sets;
    std::vector<Loop> loops;
    std::vector<Look> looks;
    std::size_t capture_count = 0;
    bool ignore_case = false;
    bool anchored = false;  // can match at the start of the input only
};

}  // namespace brelt::urlpattern::regex
