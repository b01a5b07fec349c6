/*
 * Parses a pattern by recursive descent, one method per level of the grammar: disjunction splits
 * on "|", alternative gathers terms until "|", ")" or the end, and term reads an atom and then its
 * quantifier, with atoms leading down to groups, escapes and bracket sets. All methods share one
 * read position, pos_, which each moves past what it consumed. A counter numbers groups in the
 * order their "(" appears. Back references are checked only once the whole pattern is read. A
 * lookbehind is refused at its ")" when max_length finds no bound for its body.
 */
#include "brelt/urlpattern/regex/parser.h"

#include <string>

#include "brelt/urlpattern/regex/unicode_properties.h"
#include "core/ascii.h"
#include "core/hex.h"

namespace brelt::urlpattern::regex {
namespace {

// One past the last Unicode code point; peek returns it at the end of the pattern so that it
// equals none of the characters the methods test for.
constexpr char32_t kEnd = 0x110000;
// The cap for counts and lengths: count clamps a written count to it, so "{99999999999}" reads as
// 2^31, and max_length treats a length that reaches it as unbounded.
constexpr std::size_t kMaxCount = std::size_t{1} << 31;

NodePtr make_node(NodeKind kind) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    return node;
}

// The longest text a node can match, kUnbounded when there is no limit, as
// ICU reckons it for a lookbehind (which it refuses when unbounded).
std::size_t max_length(const Node& node) {
    // Works bottom-up: a sequence sums its children, an alternation takes its longest branch, a
    // repeat multiplies its body by its maximum, and any unbounded child makes the whole
    // unbounded; "ab{3}" gives 1 + 3 = 4.
    switch (node.kind) {
        case NodeKind::CodePoint:
        case NodeKind::Set:
            return 1;
        case NodeKind::Sequence: {
            std::size_t total = 0;
            for (const NodePtr& child : node.children) {
                const std::size_t length = max_length(*child);
                if (length == kUnbounded || total + length >= kMaxCount) return kUnbounded;
                total += length;
            }
            return total;
        }
        case NodeKind::Alternation: {
            std::size_t longest = 0;
            for (const NodePtr& child : node.children) {
                const std::size_t length = max_length(*child);
                if (length == kUnbounded) return kUnbounded;
                longest = std::max(longest, length);
            }
            return longest;
        }
        case NodeKind::Group:
        case NodeKind::Look:  // ICU bounds a lookaround's text as if it were matched
            return max_length(*node.children[0]);
        case NodeKind::Repeat: {
            // ICU finds no bound for a lazy "??" (its loop jumps back), so
            // neither does this, to refuse the same lookbehinds.
            if (!node.greedy && node.min == 0 && node.max == 1) return kUnbounded;
            const std::size_t length = max_length(*node.children[0]);
            // A body that can match only empty text keeps the bound at 0 even under "*", so
            // "(?:)*" stays bounded.
            if (length == 0) return 0;
            // Comparing max with kMaxCount / length before multiplying keeps the product below the
            // cap without overflow.
            if (length == kUnbounded || node.max == kUnbounded || node.max >= kMaxCount / length) {
                return kUnbounded;
            }
            return length * node.max;
        }
        case NodeKind::BackReference:
            return kUnbounded;
        // Empty, InputStart and InputEnd consume no text.
        default:
            return 0;
    }
}

class Parser {
public:
    Parser(std::u32string_view pattern, bool ignore_case) : src_(pattern), ignore_case_(ignore_case) {}

    core::Result<SyntaxTree> run() {
        SyntaxTree tree;
        tree.root = ZP_TRY(disjunction());
        // The top-level disjunction stops only at the end or at a ")" it cannot close, so any text
        // left over begins with an unmatched ")".
        if (pos_ < src_.size()) return core::make_error("unmatched ')'");
        // Checked after the whole parse, when captures_ holds the final count, so "\2(a)(b)" is
        // accepted and "(a)\2" is not.
        for (const std::size_t reference : back_references_) {
            if (reference > captures_) return core::make_error("a back reference names no group");
        }
        tree.capture_count = captures_;
        return tree;
    }

private:
    char32_t peek(std::size_t ahead = 0) const {
        return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : kEnd;
    }

    bool take(std::u32string_view text) {
        // substr clamps at the end, so text cut short by the end of the pattern compares unequal
        // and pos_ does not move.
        if (src_.substr(pos_, text.size()) != text) return false;
        pos_ += text.size();
        return true;
    }

    core::Result<NodePtr> disjunction() {
        NodePtr first = ZP_TRY(alternative());
        // A lone alternative is returned as it is, without an Alternation node around it.
        if (peek() != U'|') return first;
        NodePtr node = make_node(NodeKind::Alternation);
        node->children.push_back(std::move(first));
        while (take(U"|")) node->children.push_back(ZP_TRY(alternative()));
        return node;
    }

    core::Result<NodePtr> alternative() {
        // Always a Sequence, even with one child or none; an empty pattern or an empty group is an
        // empty Sequence.
        NodePtr node = make_node(NodeKind::Sequence);
        while (peek() != kEnd && peek() != U'|' && peek() != U')') {
            NodePtr atom = ZP_TRY(term());
            node->children.push_back(std::move(atom));
        }
        return node;
    }

    core::Result<NodePtr> term() {
        NodePtr atom = ZP_TRY(atom_node());
        return quantified(std::move(atom));
    }

    core::Result<std::size_t> count() {
        std::size_t value = 0;
        const std::size_t start = pos_;
        while (core::is_ascii_digit(peek())) {
            value = std::min(value * 10 + (peek() - U'0'), kMaxCount);
            ++pos_;
        }
        if (pos_ == start) return core::make_error("a count is missing");
        return value;
    }

    core::Result<NodePtr> quantified(NodePtr atom) {
        std::size_t min = 0;
        std::size_t max = kUnbounded;
        // "*" is 0 to unbounded, "+" 1 to unbounded, "?" 0 to 1, "{n}" n to n, "{n,}" n to
        // unbounded and "{n,m}" n to m; "{,m}" fails because count finds no digit.
        if (take(U"*")) {
        } else if (take(U"+")) {
            min = 1;
        } else if (take(U"?")) {
            max = 1;
        } else if (take(U"{")) {
            min = ZP_TRY(count());
            max = min;
            if (take(U",")) max = peek() == U'}' ? kUnbounded : ZP_TRY(count());
            if (!take(U"}")) return core::make_error("an unterminated count");
            if (max < min) return core::make_error("counts out of order");
        } else {
            // With no quantifier the atom is returned unchanged; a second quantifier, as in "a**",
            // then reaches atom_node as an atom and is refused there.
            return atom;
        }
        // Anchors and lookarounds consume no text and cannot take a quantifier.
        if (atom->kind == NodeKind::InputStart || atom->kind == NodeKind::InputEnd ||
            atom->kind == NodeKind::Look) {
            return core::make_error("nothing to repeat");
        }
        NodePtr node = make_node(NodeKind::Repeat);
        node->min = min;
        node->max = max;
        // A "?" right after the quantifier clears greedy, so "a*?" is lazy.
        node->greedy = !take(U"?");
        node->children.push_back(std::move(atom));
        return node;
    }

    core::Result<NodePtr> atom_node() {
        const char32_t c = peek();
        // "^" is the only anchor written as a plain character; the end anchor is "\z", and a raw
        // "$" or "." falls among the refused characters below.
        if (take(U"^")) return make_node(NodeKind::InputStart);
        if (c == U'(') return group();
        if (c == U'[') {
            CodePointSet set = ZP_TRY(bracket_set());
            return set_node(std::move(set));
        }
        if (c == U'\\') return escape();
        // A raw syntax character cannot stand for itself here; "(", "[" and the backslash were
        // handled above.
        if (std::u32string_view(U"$.*+?)]{}|").find(c) != std::u32string_view::npos) {
            return core::make_error("unexpected syntax character");
        }
        ++pos_;
        return code_point_node(c);
    }

    NodePtr code_point_node(char32_t c) const {
        NodePtr node = make_node(NodeKind::CodePoint);
        node->code_point = ignore_case_ ? simple_case_fold(c) : c;
        return node;
    }

    static NodePtr set_node(CodePointSet set) {
        NodePtr node = make_node(NodeKind::Set);
        node->set = std::move(set);
        return node;
    }

    core::Result<NodePtr> group() {
        // Steps past "(".
        ++pos_;
        NodePtr node;
        if (take(U"?:")) {
            node = make_node(NodeKind::Group);
        } else if (take(U"?=") || take(U"?!") || take(U"?<=") || take(U"?<!")) {
            node = make_node(NodeKind::Look);
            // The last two characters read give the flags: "?<!" ends in "<" and "!", so behind
            // and negative are both set, while "?=" sets neither.
            node->behind = src_[pos_ - 2] == U'<';
            node->negative = src_[pos_ - 1] == U'!';
        } else if (peek() == U'?') {
            return core::make_error("unsupported group");
        } else {
            node = make_node(NodeKind::Group);
            // The number is taken before the contents are parsed, so in "((a))" the outer group is
            // 1 and the inner one 2.
            node->capture = ++captures_;
        }
        node->children.push_back(ZP_TRY(disjunction()));
        if (!take(U")")) return core::make_error("a group is not closed");
        // As the ICU build: text behind is matched only within a known length.
        if (node->behind && max_length(*node->children[0]) == kUnbounded) {
            return core::make_error("U_REGEX_LOOK_BEHIND_LIMIT");
        }
        return node;
    }

    core::Result<char32_t> hex_escape() {
        // pos_ sits just past "x"; the digits must be in braces, as in "\x{41}".
        if (!take(U"{")) return core::make_error("invalid hex escape");
        char32_t value = 0;
        const std::size_t start = pos_;
        while (core::hex_value(peek()) >= 0) {
            value = value * 16 + static_cast<char32_t>(core::hex_value(peek()));
            // Checked after each digit, so the value is at most 0x10FFFF before the next multiply;
            // leading zeros are allowed.
            if (value > 0x10FFFF) return core::make_error("invalid hex escape");
            ++pos_;
        }
        // Empty braces, as in "\x{}", and a missing "}" are both refused.
        if (pos_ == start || !take(U"}")) return core::make_error("invalid hex escape");
        return value;
    }

    // After "\p" or "\P" (pos_ at the letter).
    core::Result<CodePointSet> property() {
        const bool negated = peek() == U'P';
        ++pos_;
        if (!take(U"{")) return core::make_error("invalid property");
        std::string name;
        while (peek() != U'}') {
            // Only ASCII names are read; reaching the end of the pattern before "}" is refused
            // here.
            if (peek() == kEnd || peek() > 0x7F) return core::make_error("invalid property");
            name.push_back(static_cast<char>(peek()));
            ++pos_;
        }
        ++pos_;
        std::optional<CodePointSet> set = property_set(name);
        if (!set) return core::make_error("the property \\p{" + name + "} is unknown or not supported here");
        // Case closure is applied before complementing, so a negated property is the complement of
        // the closed set.
        if (ignore_case_) set->close_over_case();
        if (negated) set->complement();
        return std::move(*set);
    }

    core::Result<NodePtr> escape() {
        ++pos_;
        const char32_t c = peek();
        if (c == U'x') {
            ++pos_;
            const char32_t value = ZP_TRY(hex_escape());
            return code_point_node(value);
        }
        if (c == U'p' || c == U'P') {
            CodePointSet set = ZP_TRY(property());
            return set_node(std::move(set));
        }
        if (c == U'z') {
            ++pos_;
            return make_node(NodeKind::InputEnd);
        }
        // Read with count, so "\12" refers to group 12, not group 1 followed by "2"; "\0" is not a
        // reference and is refused.
        if (core::is_ascii_digit(c) && c != U'0') {
            NodePtr node = make_node(NodeKind::BackReference);
            node->capture = ZP_TRY(count());
            back_references_.push_back(node->capture);
            return node;
        }
        return core::make_error("unsupported escape");
    }

    // A set operand: a nested set, a property or a single code point (raw or \x{...}).
    struct Operand {
        CodePointSet set;
        std::optional<char32_t> single;
    };

    core::Result<Operand> set_operand() {
        const char32_t c = peek();
        if (c == U'[') return Operand{ZP_TRY(bracket_set()), std::nullopt};
        if (c == U'\\') {
            ++pos_;
            if (peek() == U'p' || peek() == U'P') return Operand{ZP_TRY(property()), std::nullopt};
            if (!take(U"x")) return core::make_error("unsupported escape in a set");
            const char32_t value = ZP_TRY(hex_escape());
            return Operand{CodePointSet::range(value, value), value};
        }
        if (c == kEnd) return core::make_error("an unterminated set");
        // Raw "-" and "&" are kept for ranges and operators, and "]" arrives here only where an
        // operand must follow, as in "[a-]"; all three are refused.
        if (c == U']' || c == U'-' || c == U'&') return core::make_error("unexpected syntax in a set");
        ++pos_;
        return Operand{CodePointSet::range(c, c), c};
    }

    // At "[": members, ranges, nested sets, and "&&" or "--" between operands,
    // applied from left to right.
    core::Result<CodePointSet> bracket_set() {
        ++pos_;
        // A "^" right after "[" negates the finished set.
        const bool negated = take(U"^");
        CodePointSet set;
        // An immediate "]" ends the set, so "[]" is empty and "[^]" is the complement of the empty
        // set.
        while (!take(U"]")) {
            enum class Op { Union, Intersection, Difference } op = Op::Union;
            if (take(U"&&")) {
                op = Op::Intersection;
            } else if (take(U"--")) {
                op = Op::Difference;
            }
            Operand operand = ZP_TRY(set_operand());
            // Only a single code point can start a range, and "--" after it is the difference
            // operator, so "[a--b]" removes b from a while "[a-c]" is the range a to c.
            if (operand.single && peek() == U'-' && peek(1) != U'-') {
                ++pos_;
                const Operand last = ZP_TRY(set_operand());
                // The end must also be a single code point and not below the start, so "[z-a]" and
                // "[a-\p{L}]" are refused.
                if (!last.single || *last.single < *operand.single)
                    return core::make_error("an invalid range");
                operand.set = CodePointSet::range(*operand.single, *last.single);
            }
            // Each operator applies to the set built so far, from left to right, so
            // "[a-z&&[aeiou]]" keeps only the vowels.
            if (op == Op::Intersection) {
                set.intersect(operand.set);
            } else if (op == Op::Difference) {
                set.subtract(operand.set);
            } else {
                set.add(operand.set);
            }
        }
        // Closure and negation apply to the finished set; nested sets were closed and negated on
        // their own already.
        if (ignore_case_) set.close_over_case();
        if (negated) set.complement();
        return set;
    }

    // A view, so the pattern must outlive the parser.
    std::u32string_view src_;
    bool ignore_case_;
    std::size_t pos_ = 0;
    std::size_t captures_ = 0;
    std::vector<std::size_t> back_references_;
};

}  // namespace

core::Result<SyntaxTree> parse_pattern(std::u32string_view pattern, bool ignore_case) {
    return Parser(pattern, ignore_case).run();
}

}  // namespace brelt::urlpattern::regex
