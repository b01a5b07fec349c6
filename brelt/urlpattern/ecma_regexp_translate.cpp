// ECMAScript regular expression syntax ("v" flag) checked and rewritten into
// ICU's syntax. Literals are written as \x{...} so that no character that ICU
// treats specially (inside or outside a set) keeps a meaning of its own.
//
// ECMAScript rejects an iteration of a quantified group that matches the
// empty string once the minimum count is reached (so "(.*)?" leaves its group
// undefined at the end of the input); ICU accepts it. A group that captures
// and is quantified with a minimum of zero is therefore wrapped so that each
// iteration must move: a helper group captures the rest of the input where
// the iteration starts, and the iteration fails when the rest is unchanged
// after it. Helper groups are numbered by ICU like any other, so group
// numbers and back references are settled in a last pass over the output.

#include <charconv>
#include <cstdio>
#include <map>
#include <optional>

#include "brelt/urlpattern/code_points.h"
#include "brelt/urlpattern/ecma_regexp.h"
#include "core/ascii.h"
#include "core/hex.h"

namespace brelt::urlpattern {
namespace {

// One past the largest code point. peek() returns it past the end, and no source character can
// equal it.
constexpr char32_t kEnd = 0x110000;

// ECMAScript's meanings, spelt out for ICU (whose \d, \w, \s, \b, "." and "$"
// are wider or differ at line terminators).
constexpr std::string_view kDigit = "[0-9]";
constexpr std::string_view kNotDigit = "[^0-9]";
constexpr std::string_view kWord = "[A-Za-z0-9_]";
constexpr std::string_view kNotWord = "[^A-Za-z0-9_]";
constexpr std::string_view kSpace =
    "[\\x{9}-\\x{d}\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}"
    "\\x{feff}]";
constexpr std::string_view kNotSpace =
    "[^\\x{9}-\\x{d}\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}"
    "\\x{feff}]";
// ECMAScript's "." excludes only LF, CR, U+2028 and U+2029.
constexpr std::string_view kDot = "[^\\x{a}\\x{d}\\x{2028}\\x{2029}]";
constexpr std::string_view kAnyCodePoint = "[\\x{0}-\\x{10ffff}]";
// The complement of every code point, so it never matches. It stands in for "[]" and for an empty
// "\q{}".
constexpr std::string_view kNoCodePoint = "[^\\x{0}-\\x{10ffff}]";
// "\b" is built from lookarounds over the ASCII word set, so ICU's wider Unicode word boundary is
// not used.
constexpr std::string_view kWordBoundary =
    "(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))";
constexpr std::string_view kNotWordBoundary =
    "(?:(?<=[A-Za-z0-9_])(?=[A-Za-z0-9_])|(?<![A-Za-z0-9_])(?![A-Za-z0-9_]))";

// character_escape accepts exactly these, plus "/", as identity escapes in unicode mode.
bool is_syntax_character(char32_t c) {
    return std::u32string_view(U"^$\\.*+?()[]{}|").find(c) != std::u32string_view::npos;
}
// These may not appear unescaped as an operand of a "v" class.
bool is_class_set_syntax_character(char32_t c) {
    return std::u32string_view(U"()[]{}/-\\|").find(c) != std::u32string_view::npos;
}
// These may be escaped inside a class, where they stand for themselves.
bool is_class_set_reserved_punctuator(char32_t c) {
    return std::u32string_view(U"&-!#%,:;<=>@`~").find(c) != std::u32string_view::npos;
}
// Written twice in a row without escapes, one of these is rejected, for example "[a!!]" or
// "[&&a]".
bool is_class_set_double_punctuator_char(char32_t c) {
    return std::u32string_view(U"&!#$%*+,.:;<=>?@^`~").find(c) != std::u32string_view::npos;
}
bool is_quantifier_start(char32_t c) {
    return c == U'*' || c == U'+' || c == U'?' || c == U'{';
}

// ASCII letters and digits are written as they are. Everything else is written as a hex escape:
// "." becomes "\x{2e}" and U+00E9 becomes "\x{e9}". The largest form, "\x{10ffff}" plus the
// terminator, fits the buffer.
std::string literal(char32_t c) {
    if (core::is_ascii_alphanumeric(c)) return std::string(1, static_cast<char>(c));
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\x{%x}", static_cast<unsigned>(c));
    return buffer;
}

// One operand of a character class: a single character (which may start a
// range) or a set.
// Markers in the output before the last pass (raw control bytes never occur
// otherwise: every literal is written as \x{...}).
constexpr char kBackReferenceMark = '\x01';  // \x01 'o'|'h' number \x01: a back reference
// In the output a back reference looks like "\x01o2\x01" (source group 2) or "\x01h0\x01" (helper
// 0). A helper group is written as "(\x02" "0" "\x02".
constexpr char kHelperGroupMark = '\x02';    // "(" \x02 number \x02: a helper group

// single is set only when the operand is one character, so only such operands can be range
// endpoints.
struct ClassOperand {
    std::string text;
    std::optional<char32_t> single;
};

class Translator {
public:
    explicit Translator(std::u32string source) : src_(std::move(source)) {}

    // Groups are scanned before parsing, so a reference may name a group that comes later. A parse
    // that stops early stopped at a ")" with no group open. Reference numbers are checked only
    // once all groups are known.
    core::Result<TranslatedRegExp> run() {
        ZP_TRY_VOID(scan_groups());
        ZP_TRY_VOID(disjunction());
        if (pos_ < src_.size()) return error("unmatched ')'");
        if (max_backreference_ > group_count_)
            return error("a back reference names a group that does not exist");
        return settle_group_numbers();
    }

private:
    core::Error error(std::string_view what) const {
        return core::make_error("invalid regular expression /" + encode_utf8(src_) +
                                "/v: " + std::string(what));
    }

    char32_t peek(std::size_t ahead = 0) const {
        return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : kEnd;
    }

    // Counts the capturing groups and records the group names, so that back
    // references can be checked and named ones rewritten as numbered ones.
    core::Result<void> scan_groups() {
        // Escaped characters and class contents (nested under "v") are skipped. A "(" without "?"
        // is counted, and so is "(?<" unless it starts "(?<=" or "(?<!". Counting in order of "("
        // gives ECMAScript's group numbers. The name text is only stored here; group_name() checks
        // it during the parse.
        int class_depth = 0;
        for (std::size_t i = 0; i < src_.size(); ++i) {
            const char32_t c = src_[i];
            if (c == U'\\') {
                ++i;
            } else if (class_depth > 0) {
                if (c == U'[') ++class_depth;
                if (c == U']') --class_depth;
            } else if (c == U'[') {
                class_depth = 1;
            } else if (c == U'(') {
                const bool non_capturing = i + 1 < src_.size() && src_[i + 1] == U'?';
                if (!non_capturing) {
                    ++group_count_;
                    continue;
                }
                const bool named =
                    i + 3 < src_.size() && src_[i + 2] == U'<' && src_[i + 3] != U'=' && src_[i + 3] != U'!';
                if (!named) continue;
                ++group_count_;
                const std::size_t name_end = src_.find(U'>', i + 3);
                if (name_end == std::u32string::npos) return error("a group name is not closed");
                const std::u32string name = src_.substr(i + 3, name_end - i - 3);
                if (!group_names_.emplace(name, group_count_).second) return error("duplicate group name");
            }
        }
        return core::success();
    }

    core::Result<void> disjunction() {
        ZP_TRY_VOID(alternative());
        while (peek() == U'|') {
            ++pos_;
            out_ += '|';
            ZP_TRY_VOID(alternative());
        }
        return core::success();
    }

    core::Result<void> alternative() {
        while (peek() != kEnd && peek() != U'|' && peek() != U')') ZP_TRY_VOID(term());
        return core::success();
    }

    core::Result<void> close_group() {
        if (peek() != U')') return error("a group is not closed");
        ++pos_;
        out_ += ')';
        return core::success();
    }

    // Anchors, word boundaries and lookarounds take no quantifier: "^*" fails here.
    core::Result<void> no_quantifier() {
        if (is_quantifier_start(peek())) return error("nothing to repeat");
        return core::success();
    }

    core::Result<void> term() {
        const char32_t c = peek();
        // These snapshots let the quantifier find where the atom starts in the output and see
        // whether it emitted any capture.
        const std::size_t atom_start = out_.size();
        const std::size_t captures_before = captures_emitted_;
        bool group = false;
        switch (c) {
            case U'^':
                ++pos_;
                out_ += '^';
                return no_quantifier();
            case U'$':
                ++pos_;
                // "\z" is the absolute end. ICU's "$" would also match before a final line
                // terminator.
                out_ += "\\z";
                return no_quantifier();
            case U'\\':
                // Outside a class "\b" is a word boundary. Inside one, class_operand reads it as
                // backspace.
                if (peek(1) == U'b' || peek(1) == U'B') {
                    out_ += peek(1) == U'b' ? kWordBoundary : kNotWordBoundary;
                    pos_ += 2;
                    return no_quantifier();
                }
                ZP_TRY_VOID(atom_escape());
                break;
            case U'(':
                if (peek(1) == U'?') {
                    const bool lookahead = peek(2) == U'=' || peek(2) == U'!';
                    const bool lookbehind = peek(2) == U'<' && (peek(3) == U'=' || peek(3) == U'!');
                    if (lookahead || lookbehind) {
                        const std::size_t length = lookahead ? 3 : 4;
                        // The lookaround openers are ASCII and are copied as they are.
                        out_ += encode_utf8(src_.substr(pos_, length));
                        pos_ += length;
                        ZP_TRY_VOID(disjunction());
                        ZP_TRY_VOID(close_group());
                        return no_quantifier();
                    }
                    if (peek(2) == U':') {
                        pos_ += 3;
                        out_ += "(?:";
                    } else if (peek(2) == U'<') {
                        pos_ += 3;
                        // The name is checked and dropped. The group is emitted as a plain
                        // numbered capture, which matches the number scan_groups gave it.
                        ZP_TRY_VOID(group_name());
                        open_capture();
                    } else {
                        return error("invalid group");
                    }
                } else {
                    ++pos_;
                    open_capture();
                }
                ZP_TRY_VOID(disjunction());
                ZP_TRY_VOID(close_group());
                // Only groups that can repeat get here. Lookarounds have already returned.
                group = true;
                break;
            case U'[': {
                std::string set = ZP_TRY(character_class());
                out_ += set;
                break;
            }
            case U'.':
                ++pos_;
                out_ += kDot;
                break;
            case U'*':
            case U'+':
            case U'?':
            case U'{':
                return error("nothing to repeat");
            case U'}':
            case U']':
                return error("lone quantifier brackets");
            default:
                ++pos_;
                out_ += literal(c);
                break;
        }
        // A group needs the progress check only if it emitted a capture, itself or nested.
        // "(?:x(y))*" is wrapped, but "(?:x*)*" is not.
        const bool captures = group && captures_emitted_ > captures_before;
        return quantifier(captures ? std::optional<std::size_t>(atom_start) : std::nullopt);
    }

    void open_capture() {
        out_ += '(';
        ++captures_emitted_;
    }

    // Makes the atom at the end of the output (from atom_start) fail where an
    // iteration of it would match the empty string.
    void require_progress(std::size_t atom_start) {
        // For "(a*)*" with atom "(a*)", the output becomes "(?:(?=(\x02 0
        // \x02[any]*))(a*)(?!\x01h0\x01\z))" and then the "*". The lookahead captures the rest of
        // the input at the start of the iteration. The final negative lookahead fails when that
        // same rest still follows right after the atom, meaning the iteration consumed nothing.
        const std::string atom = out_.substr(atom_start);
        // Helper indexes start at 0 and are unique in the pattern.
        const std::string helper = std::to_string(helper_groups_++);
        out_.resize(atom_start);
        out_ += "(?:(?=(";
        out_ += kHelperGroupMark + helper + kHelperGroupMark;
        out_ += std::string(kAnyCodePoint) + "*))" + atom + "(?!";
        out_ += kBackReferenceMark + ("h" + helper) + kBackReferenceMark;
        out_ += "\\z))";
    }

    // The source number is kept behind a mark until the ICU numbering is known.
    void back_reference(std::size_t group) {
        out_ += kBackReferenceMark + ("o" + std::to_string(group)) + kBackReferenceMark;
    }

    // The number written between two marks at out_[start], and the index of
    // the closing mark.
    std::pair<std::size_t, std::size_t> marked_number(std::size_t start, char mark) const {
        // The digits run from start up to the next mark. The second value is the index of that
        // closing mark.
        const std::size_t end = out_.find(mark, start);
        std::size_t number = 0;
        std::from_chars(out_.data() + start, out_.data() + end, number);
        return {number, end};
    }

    // Numbers the capturing groups as ICU counts them, drops the helper
    // marks and writes the back references with those numbers.
    core::Result<TranslatedRegExp> settle_group_numbers() const {
        // Every "(" not followed by "?" opens an ICU capturing group. Literals never produce a raw
        // "(" because they are all hex escapes. A "(" followed by the helper mark maps its helper
        // index to the ICU number. Every other one is the next source group, in order.
        TranslatedRegExp translated;
        std::map<std::size_t, std::size_t> helper_numbers;
        std::size_t icu_group = 0;
        for (std::size_t i = 0; i < out_.size(); ++i) {
            if (out_[i] == '\\') {
                ++i;
            } else if (out_[i] == '(' && (i + 1 >= out_.size() || out_[i + 1] != '?')) {
                ++icu_group;
                if (i + 1 < out_.size() && out_[i + 1] == kHelperGroupMark) {
                    helper_numbers[marked_number(i + 2, kHelperGroupMark).first] = icu_group;
                } else {
                    translated.capture_groups.push_back(static_cast<int>(icu_group));
                }
            }
        }
        std::string& pattern = translated.pattern;
        pattern.reserve(out_.size());
        // Escapes are copied two characters at a time, so the backslash's partner is never read as
        // a mark. For "(a)*\1", helper 0 is ICU group 1 and (a) is ICU group 2, so "\1" is written
        // as "(?:\2)".
        for (std::size_t i = 0; i < out_.size(); ++i) {
            const char c = out_[i];
            if (c == '\\') {
                pattern += out_.substr(i, 2);
                ++i;
            } else if (c == kHelperGroupMark) {
                i = marked_number(i + 1, kHelperGroupMark).second;
            } else if (c == kBackReferenceMark) {
                const auto [number, end] = marked_number(i + 2, kBackReferenceMark);
                std::size_t icu_number = 0;
                if (out_[i + 1] == 'h') {
                    icu_number = helper_numbers[number];
                } else if (number >= 1 && number <= translated.capture_groups.size()) {
                    icu_number = static_cast<std::size_t>(translated.capture_groups[number - 1]);
                } else {
                    return error("a back reference names a group that does not exist");
                }
                // In a group of its own, so that the number ends there and a
                // quantifier that follows repeats the reference.
                pattern += "(?:\\" + std::to_string(icu_number) + ")";
                i = end;
            } else {
                pattern += c;
            }
        }
        return translated;
    }

    // The name of "(?<name>": checked, then dropped (the group is numbered).
    core::Result<void> group_name() {
        // The first code point is checked against the start rule and the rest against the continue
        // rule. An empty name is rejected.
        const std::size_t start = pos_;
        while (peek() != U'>') {
            if (peek() == kEnd) return error("a group name is not closed");
            if (!is_valid_name_code_point(peek(), pos_ == start)) return error("invalid group name");
            ++pos_;
        }
        if (pos_ == start) return error("empty group name");
        ++pos_;
        return core::success();
    }

    core::Result<std::size_t> decimal_number() {
        std::size_t value = 0;
        const std::size_t start = pos_;
        while (core::is_ascii_digit(peek())) {
            // Values are clamped at 2^30 (1073741824) so the multiplication cannot overflow. For
            // example, "{99999999999}" reads as 1073741824, and a back reference with that number
            // still fails the group check.
            value = std::min<std::size_t>(value * 10 + (peek() - U'0'), 1u << 30);
            ++pos_;
        }
        // A "{" with no digits after it is an error, not a literal.
        if (pos_ == start) return error("incomplete quantifier");
        return value;
    }

    // progress_atom: where the quantified atom starts in the output when it is
    // a group holding captures (see require_progress).
    core::Result<void> quantifier(std::optional<std::size_t> progress_atom) {
        const char32_t c = peek();
        // "*", "?" and a "{0,...}" form allow zero iterations, so only these get the progress
        // wrapper. It goes in before the quantifier character is appended after the wrapped atom.
        if (c == U'*' || c == U'?') {
            if (progress_atom) require_progress(*progress_atom);
            ++pos_;
            out_ += static_cast<char>(c);
        } else if (c == U'+') {
            ++pos_;
            out_ += '+';
        } else if (c == U'{') {
            ++pos_;
            const std::size_t min = ZP_TRY(decimal_number());
            std::optional<std::size_t> max = min;
            if (peek() == U',') {
                ++pos_;
                max.reset();
                if (peek() != U'}') max = ZP_TRY(decimal_number());
            }
            if (peek() != U'}') return error("incomplete quantifier");
            ++pos_;
            if (max && *max < min) return error("numbers out of order in {} quantifier");
            if (min == 0 && progress_atom) require_progress(*progress_atom);
            // The output is normalised: "{3}" stays "{3}", "{3,}" stays "{3,}", and "{3,5}" stays
            // "{3,5}". A trailing "?" then makes any of them lazy.
            out_ += "{" + std::to_string(min) + (max == min ? "" : ",") +
                    (max && max != min ? std::to_string(*max) : "") + "}";
        } else {
            return core::success();
        }
        if (peek() == U'?') {
            ++pos_;
            out_ += '?';
        }
        return core::success();
    }

    // After a backslash outside a class.
    core::Result<void> atom_escape() {
        ++pos_;
        const char32_t c = peek();
        if (c == kEnd) return error("\\ at end of pattern");
        // "\d", "\w", "\s" and their negations become the explicit sets above.
        if (std::optional<std::string_view> set = class_escape(c)) {
            ++pos_;
            out_ += *set;
            return core::success();
        }
        if (c == U'p' || c == U'P') {
            std::string property = ZP_TRY(property_escape());
            out_ += property;
            return core::success();
        }
        // Digits are read greedily, so "\12" refers to group 12. run() rejects it if there are
        // fewer groups.
        if (c >= U'1' && c <= U'9') {
            const std::size_t number = ZP_TRY(decimal_number());
            max_backreference_ = std::max(max_backreference_, number);
            back_reference(number);
            return core::success();
        }
        // The name is looked up among those scan_groups found, so a reference may come before its
        // group.
        if (c == U'k') {
            ++pos_;
            if (peek() != U'<') return error("invalid named reference");
            const std::size_t name_start = pos_ + 1;
            const std::size_t name_end = src_.find(U'>', name_start);
            if (name_end == std::u32string::npos) return error("invalid named reference");
            const auto group = group_names_.find(src_.substr(name_start, name_end - name_start));
            if (group == group_names_.end()) return error("invalid named capture referenced");
            pos_ = name_end + 1;
            back_reference(group->second);
            return core::success();
        }
        const char32_t code_point = ZP_TRY(character_escape());
        out_ += literal(code_point);
        return core::success();
    }

    static std::optional<std::string_view> class_escape(char32_t c) {
        switch (c) {
            case U'd':
                return kDigit;
            case U'D':
                return kNotDigit;
            case U'w':
                return kWord;
            case U'W':
                return kNotWord;
            case U's':
                return kSpace;
            case U'S':
                return kNotSpace;
            default:
                return std::nullopt;
        }
    }

    // At "p" or "P" after a backslash: \p{Name} or \p{Name=Value}.
    core::Result<std::string> property_escape() {
        const char32_t kind = peek();
        ++pos_;
        if (peek() != U'{') return error("invalid property name");
        ++pos_;
        std::string name;
        // Only ASCII letters, digits, "_" and "=" may appear. Reaching the end returns kEnd, which
        // fails this check, so an unclosed "\p{" is an error.
        while (peek() != U'}') {
            const char32_t c = peek();
            if (!(core::is_ascii_alphanumeric(c) || c == U'_' || c == U'=')) {
                return error("invalid property name");
            }
            name.push_back(static_cast<char>(c));
            ++pos_;
        }
        ++pos_;
        if (name.empty()) return error("invalid property name");
        return std::string(kind == U'p' ? "\\p{" : "\\P{") + name + "}";
    }

    // Exactly count hex digits must follow; fewer is an error.
    core::Result<char32_t> hex_digits(std::size_t count) {
        char32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const int digit = core::hex_value(peek());
            if (digit < 0) return error("invalid escape");
            value = value * 16 + static_cast<char32_t>(digit);
            ++pos_;
        }
        return value;
    }

    // At the character after a backslash: a CharacterEscape of unicode mode.
    core::Result<char32_t> character_escape() {
        const char32_t c = peek();
        ++pos_;
        switch (c) {
            case U'f':
                return char32_t{0x0C};
            case U'n':
                return char32_t{0x0A};
            case U'r':
                return char32_t{0x0D};
            case U't':
                return char32_t{0x09};
            case U'v':
                return char32_t{0x0B};
            case U'c': {
                const char32_t letter = peek();
                if (!core::is_ascii_alpha(letter)) return error("invalid unicode escape");
                ++pos_;
                // The control character is the letter modulo 32: "\cJ" ('J' is 74) gives 10, a
                // line feed.
                return static_cast<char32_t>(letter % 32);
            }
            case U'0':
                // "\0" may not be followed by a digit, since octal escapes are not allowed in
                // unicode mode.
                if (core::is_ascii_digit(peek())) return error("invalid decimal escape");
                return char32_t{0};
            case U'x':
                return hex_digits(2);
            case U'u':
                return unicode_escape();
            default:
                if (is_syntax_character(c) || c == U'/') return c;
                return error("invalid escape");
        }
    }

    // After "\u": XXXX (joining a surrogate pair written as two escapes) or {X...}.
    core::Result<char32_t> unicode_escape() {
        // At least one hex digit, with the value capped at 0x10FFFF while it is read.
        if (peek() == U'{') {
            ++pos_;
            char32_t value = 0;
            const std::size_t start = pos_;
            while (peek() != U'}') {
                const int digit = core::hex_value(peek());
                if (digit < 0) return error("invalid unicode escape");
                value = value * 16 + static_cast<char32_t>(digit);
                if (value > 0x10FFFF) return error("invalid unicode escape");
                ++pos_;
            }
            if (pos_ == start) return error("invalid unicode escape");
            ++pos_;
            return value;
        }
        const char32_t lead = ZP_TRY(hex_digits(4));
        if (lead >= 0xD800 && lead <= 0xDBFF && peek() == U'\\' && peek(1) == U'u') {
            const std::size_t saved = pos_;
            pos_ += 2;
            auto trail = hex_digits(4);
            if (trail.ok() && *trail >= 0xDC00 && *trail <= 0xDFFF) {
                return static_cast<char32_t>(0x10000 + ((lead - 0xD800) << 10) + (*trail - 0xDC00));
            }
            pos_ = saved;
        }
        return lead;
    }

    // At "[": a class of the "v" flag (nested classes, "&&" and "--").
    core::Result<std::string> character_class() {
        ++pos_;
        const bool negated = peek() == U'^';
        if (negated) ++pos_;
        // "[]" matches nothing and "[^]" matches any code point, as in ECMAScript.
        if (peek() == U']') {
            ++pos_;
            return std::string(negated ? kAnyCodePoint : kNoCodePoint);
        }
        std::string body;
        ClassOperand first = ZP_TRY(class_operand());
        // After the first operand, "&&" or "--" decides the class kind. A class is either one set
        // operation throughout or a plain union with ranges. Each operand is bracketed for ICU's
        // set operators: "[\w&&[a-z]]" becomes "[[[A-Za-z0-9_]]&&[[a-z]]]".
        const bool intersection = peek() == U'&' && peek(1) == U'&';
        const bool subtraction = peek() == U'-' && peek(1) == U'-';
        if (intersection || subtraction) {
            const char32_t op_char = intersection ? U'&' : U'-';
            const std::string op = intersection ? "&&" : "--";
            body = "[" + first.text + "]";
            while (peek() != U']') {
                if (peek() != op_char || peek(1) != op_char)
                    return error("invalid set operation in character class");
                pos_ += 2;
                // A third operator character, as in "&&&", is rejected.
                if (peek() == op_char) return error("invalid set operation in character class");
                ClassOperand operand = ZP_TRY(class_operand());
                body += op + "[" + operand.text + "]";
            }
        } else {
            ClassOperand operand = std::move(first);
            while (true) {
                if (peek() == U'-') {
                    // Both ends of a range must be single characters, in order: "[a-\d]" and
                    // "[z-a]" fail.
                    if (!operand.single) return error("invalid character class range");
                    ++pos_;
                    ClassOperand last = ZP_TRY(class_operand());
                    if (!last.single) return error("invalid character class range");
                    if (*last.single < *operand.single) return error("range out of order in character class");
                    body += operand.text + "-" + last.text;
                } else {
                    body += operand.text;
                }
                if (peek() == U']') break;
                operand = ZP_TRY(class_operand());
            }
        }
        ++pos_;
        return std::string(negated ? "[^" : "[") + body + "]";
    }

    core::Result<ClassOperand> class_operand() {
        const char32_t c = peek();
        if (c == kEnd) return error("unterminated character class");
        if (c == U'[') {
            std::string nested = ZP_TRY(character_class());
            return ClassOperand{std::move(nested), std::nullopt};
        }
        if (c == U'\\') {
            const char32_t next = peek(1);
            if (std::optional<std::string_view> set = class_escape(next)) {
                pos_ += 2;
                return ClassOperand{std::string(*set), std::nullopt};
            }
            if (next == U'p' || next == U'P') {
                ++pos_;
                std::string property = ZP_TRY(property_escape());
                return ClassOperand{std::move(property), std::nullopt};
            }
            // "\q" is handled on its own because it may hold several alternatives.
            if (next == U'q') return string_disjunction();
            if (next == U'b') {
                pos_ += 2;
                // Inside a class "\b" is U+0008 BACKSPACE.
                return ClassOperand{literal(0x08), char32_t{0x08}};
            }
            if (is_class_set_reserved_punctuator(next)) {
                pos_ += 2;
                return ClassOperand{literal(next), next};
            }
            if (next == kEnd) return error("\\ at end of pattern");
            ++pos_;
            const char32_t code_point = ZP_TRY(character_escape());
            return ClassOperand{literal(code_point), code_point};
        }
        // A "-" with no operand before it, or one ending a range with nothing after it as in
        // "[a-]", lands here and is rejected.
        if (is_class_set_syntax_character(c)) return error("invalid character in character class");
        if (is_class_set_double_punctuator_char(c) && peek(1) == c) {
            return error("invalid set operation in character class");
        }
        ++pos_;
        return ClassOperand{literal(c), c};
    }

    // At "\q{": alternatives of single characters only (ICU sets hold no strings).
    core::Result<ClassOperand> string_disjunction() {
        pos_ += 2;
        if (peek() != U'{') return error("invalid escape");
        ++pos_;
        std::string body;
        std::size_t length = 0;
        while (true) {
            const char32_t c = peek();
            if (c == kEnd) return error("unterminated class string disjunction");
            if (c == U'}' || c == U'|') {
                if (length > 1) return error("class strings longer than one character are not supported");
                length = 0;
                ++pos_;
                if (c == U'}') break;
                continue;
            }
            char32_t code_point = c;
            if (c == U'\\') {
                ++pos_;
                code_point = ZP_TRY(character_escape());
            } else {
                ++pos_;
            }
            body += literal(code_point);
            ++length;
        }
        return ClassOperand{body.empty() ? std::string(kNoCodePoint) : "[" + body + "]", std::nullopt};
    }

    std::u32string src_;
    std::size_t pos_ = 0;
    std::string out_;
    // Counted by scan_groups; captures_emitted_ counts again during the parse, for the progress
    // check.
    std::size_t group_count_ = 0;
    std::size_t max_backreference_ = 0;
    std::size_t captures_emitted_ = 0;
    std::size_t helper_groups_ = 0;
    // Each name maps to its 1-based source group number.
    std::map<std::u32string, std::size_t> group_names_;
};

}  // namespace

core::Result<TranslatedRegExp> translate_ecma_regexp(std::string_view source) {
    return Translator(decode_utf8(source)).run();
}

}  // namespace brelt::urlpattern
