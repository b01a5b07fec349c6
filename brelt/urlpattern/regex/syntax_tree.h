#pragma once
// The parsed form of a pattern: a tree of nodes, each one construct of the
// syntax.

#include <cstddef>
#include <memory>
#include <vector>

#include "brelt/urlpattern/regex/code_point_set.h"

namespace brelt::urlpattern::regex {

enum class NodeKind {
    Empty,
    CodePoint,      // code_point
    Set,            // set (already case-closed when the pattern ignores case)
    InputStart,     // "^"
    InputEnd,       // "\z"
    Sequence,       // children in order
    Alternation,    // children, tried in order
    Group,          // children[0]; capture is its number, 0 when it does not capture
    Look,           // children[0]; behind, negative
    Repeat,         // children[0] from min to max times (kUnbounded: no maximum); greedy
    BackReference,  // capture
};

inline constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

struct Node {
    NodeKind kind = NodeKind::Empty;
    char32_t code_point = 0;
    CodePointSet set;
    std::size_t capture = 0;
    bool behind = false;
    bool negative = false;
    std::size_t min = 0;
    std::size_t max = 0;
    bool greedy = true;
    std::vector<std::unique_ptr<Node>> children;
};

using NodePtr = std::unique_ptr<Node>;

struct SyntaxTree {
    NodePtr root;
    std::size_t capture_count = 0;
};

}  // namespace brelt::urlpattern::regex
