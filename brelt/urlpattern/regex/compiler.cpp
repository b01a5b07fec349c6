/*
 * Compiles a syntax tree into a flat instruction list for the matcher, appending sets, lookarounds
 * and loops to side tables of the Program that instructions refer to by index. Compiler walks the
 * tree once, emitting each node in place and patching forward targets once the code after them
 * exists. A backward flag, set inside lookbehinds, is stored on every instruction and reverses
 * sequences. compile_tree also marks the program anchored when every path starts at the input
 * start, and ends the code with Match.
 */
#include "brelt/urlpattern/regex/compiler.h"

#include <algorithm>

namespace brelt::urlpattern::regex {
namespace {

class Compiler {
public:
    explicit Compiler(Program& program) : program_(program) {}

    void node(Node& node, bool backward) {
        switch (node.kind) {
            case NodeKind::Empty:
                return;
            case NodeKind::CodePoint:
                emit(Op::CodePoint, backward, node.code_point);
                return;
            case NodeKind::Set:
                // The translation's helper groups take the rest of the input
                // with such a set: a repeat of it then moves in one step.
                if (node.set == CodePointSet::range(0, 0x10FFFF)) {
                    emit(Op::AnyCodePoint, backward);
                    return;
                }
                // Every other set gets its own table entry, and node.set is moved into it.
                program_.sets.push_back(std::move(node.set));
                emit(Op::Set, backward, index(program_.sets.size() - 1));
                return;
            case NodeKind::InputStart:
                emit(Op::InputStart, backward);
                return;
            case NodeKind::InputEnd:
                emit(Op::InputEnd, backward);
                return;
            case NodeKind::Sequence:
                // Text behind the position is matched from its end.
                if (backward) {
                    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
                        this->node(**child, backward);
                    }
                } else {
                    for (const NodePtr& child : node.children) this->node(*child, backward);
                }
                return;
            case NodeKind::Alternation:
                alternation(node, backward);
                return;
            case NodeKind::Group:
                group(node, backward);
                return;
            case NodeKind::Look:
                look(node);
                return;
            case NodeKind::Repeat:
                repeat(node, backward);
                return;
            case NodeKind::BackReference:
                emit(Op::BackReference, backward, index(node.capture));
                return;
        }
    }

    // Returns the new instruction's index so callers can patch its arguments later.
    std::size_t emit(Op op, bool backward, std::uint32_t arg = 0, std::uint32_t arg2 = 0) {
        program_.code.push_back(Instruction{op, backward, arg, arg2});
        return program_.code.size() - 1;
    }

private:
    static std::uint32_t index(std::size_t value) { return static_cast<std::uint32_t>(value); }
    std::uint32_t here() const { return index(program_.code.size()); }

    void alternation(Node& node, bool backward) {
        std::vector<std::size_t> jumps;
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const bool last = i + 1 == node.children.size();
            // Every alternative but the last starts with a Split. Its first target is the
            // alternative itself, and its second, patched after the Jump, is the next alternative,
            // so alternatives are tried in order. For a|b|c: 0 Split(1,3), 1 a, 2 Jump, 3
            // Split(4,6), 4 b, 5 Jump, 6 c, and both Jumps are patched to 7.
            const std::size_t split = last ? 0 : emit(Op::Split, backward, here() + 1);
            this->node(*node.children[i], backward);
            if (last) break;
            jumps.push_back(emit(Op::Jump, backward));
            program_.code[split].arg2 = here();
        }
        for (const std::size_t jump : jumps) program_.code[jump].arg = here();
    }

    void group(Node& node, bool backward) {
        // Capture 0 marks a group that records nothing, so only its body is emitted.
        if (node.capture == 0) {
            this->node(*node.children[0], backward);
            return;
        }
        // Open and close are emitted in this order even when backward. The matcher swaps the ends
        // it records.
        emit(Op::GroupOpen, backward, index(node.capture));
        this->node(*node.children[0], backward);
        emit(Op::GroupClose, backward, index(node.capture));
    }

    void look(Node& node) {
        const auto look_index = index(program_.looks.size());
        program_.looks.push_back(Look{node.negative, 0});
        // The body runs in the lookaround's own direction, not the enclosing one. The entry's next
        // is patched to the instruction after LookEnd, where the matcher resumes.
        emit(Op::LookBegin, node.behind, look_index);
        this->node(*node.children[0], node.behind);
        emit(Op::LookEnd, node.behind, look_index);
        program_.looks[look_index].next = here();
    }

    void repeat(Node& node, bool backward) {
        // A repeat with max 0 emits nothing, so its body, and any group in it, never runs.
        if (node.max == 0) return;
        Node& body = *node.children[0];
        if (node.min == 1 && node.max == 1) {
            this->node(body, backward);
            return;
        }
        const auto loop = index(program_.loops.size());
        program_.loops.push_back(Loop{node.min, node.max, node.greedy});
        groups_inside(body, program_.loops.back());
        // A CodePoint or Set body emits exactly one instruction. The matcher relies on this when
        // it steps two past SimpleRepeat.
        if (body.kind == NodeKind::CodePoint || body.kind == NodeKind::Set) {
            emit(Op::SimpleRepeat, backward, loop);
            this->node(body, backward);
            return;
        }
        // RepeatBegin resets the count. RepeatTest chooses between entering (the next instruction)
        // and leaving (arg2, patched to the end). RepeatEnter starts an iteration, and RepeatNext
        // jumps back to the test.
        emit(Op::RepeatBegin, backward, loop);
        const std::size_t test = emit(Op::RepeatTest, backward, loop);
        emit(Op::RepeatEnter, backward, loop);
        this->node(body, backward);
        emit(Op::RepeatNext, backward, loop, index(test));
        program_.code[test].arg2 = here();
    }

    // Widens the loop's range of groups to those of node and below.
    static void groups_inside(const Node& node, Loop& loop) {
        if (node.kind == NodeKind::Group && node.capture != 0) {
            const auto group = index(node.capture);
            // A range with first above last counts as empty, so the first group found sets both
            // ends.
            if (loop.first_group > loop.last_group) {
                loop.first_group = loop.last_group = group;
            } else {
                loop.first_group = std::min(loop.first_group, group);
                loop.last_group = std::max(loop.last_group, group);
            }
        }
        for (const NodePtr& child : node.children) groups_inside(*child, loop);
    }

    Program& program_;
};

// True when every path through node begins with an input-start assertion. Repeats, lookarounds and
// other kinds count as not anchored.
bool starts_at_input_start(const Node& node) {
    if (node.kind == NodeKind::InputStart) return true;
    if (node.kind == NodeKind::Sequence || node.kind == NodeKind::Group) {
        return !node.children.empty() && starts_at_input_start(*node.children[0]);
    }
    if (node.kind == NodeKind::Alternation) {
        for (const NodePtr& child : node.children) {
            if (!starts_at_input_start(*child)) return false;
        }
        return true;
    }
    return false;
}

}  // namespace

Program compile_tree(SyntaxTree tree, bool ignore_case) {
    Program program;
    program.capture_count = tree.capture_count;
    program.ignore_case = ignore_case;
    // search tries an anchored program only at position 0.
    program.anchored = starts_at_input_start(*tree.root);
    Compiler compiler(program);
    compiler.node(*tree.root, false);
    compiler.emit(Op::Match, false);
    return program;
}

}  // namespace brelt::urlpattern::regex
