// Window and web-view label patterns of the access table. The first line is
// the pattern, every further line a label to match. Each match is checked
// against a plain reference: the same syntax, matched by dynamic programming
// over the label's code points.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brelt/acl/label_pattern.h"
#include "brelt/urlpattern/code_points.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

namespace {

// One element of the reference: a run, any one character, or a set of ranges.
struct Piece {
    bool run = false;
    bool any = false;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // a literal is the range [c, c]

    bool takes(char32_t c) const {
        if (any) return true;
        bool in = false;
        for (const auto& [low, high] : ranges) in = in || (low <= c && c <= high);
        return in != negated;
    }
};

// The pattern syntax of label_pattern.h read again; absent where compile fails.
std::optional<std::vector<Piece>> reference_pieces(std::u32string_view pattern) {
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        Piece piece;
        const char32_t c = pattern[i];
        if (c == U'*') {
            piece.run = true;
        } else if (c == U'?') {
            piece.any = true;
        } else if (c != U'[') {
            piece.ranges.emplace_back(c, c);
        } else {
            std::size_t j = i + 1;
            if (j < pattern.size() && (pattern[j] == U'!' || pattern[j] == U'^')) {
                piece.negated = true;
                ++j;
            }
            const std::size_t first = j;
            for (; j < pattern.size() && (pattern[j] != U']' || j == first); ++j) {
                const bool range = j + 2 < pattern.size() && pattern[j + 1] == U'-' && pattern[j + 2] != U']';
                const char32_t high = range ? pattern[j + 2] : pattern[j];
                if (high < pattern[j]) return std::nullopt;
                piece.ranges.emplace_back(pattern[j], high);
                if (range) j += 2;
            }
            if (j >= pattern.size()) return std::nullopt;
            i = j;
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// matched[p][t]: the first p pieces match the first t characters.
bool reference_matches(const std::vector<Piece>& pieces, std::u32string_view label) {
    std::vector<std::vector<bool>> matched(pieces.size() + 1, std::vector<bool>(label.size() + 1, false));
    matched[0][0] = true;
    for (std::size_t p = 1; p <= pieces.size(); ++p) {
        const Piece& piece = pieces[p - 1];
        for (std::size_t t = 0; t <= label.size(); ++t) {
            if (piece.run) {
                matched[p][t] = matched[p - 1][t] || (t > 0 && matched[p][t - 1]);
            } else {
                matched[p][t] = t > 0 && matched[p - 1][t - 1] && piece.takes(label[t - 1]);
            }
        }
    }
    return matched[pieces.size()][label.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> lines = fuzz::split_lines(fuzz::as_text(data, size));
    if (lines.empty()) return 0;
    const auto pattern = brelt::acl::LabelPattern::compile(lines[0]);
    const auto pieces = reference_pieces(brelt::urlpattern::decode_utf8(lines[0]));
    fuzz::require(pattern.ok() == pieces.has_value(), "compile fails exactly on a malformed pattern");
    if (!pattern) return 0;
    fuzz::require(pattern->text() == lines[0], "a pattern keeps its text");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::u32string label = brelt::urlpattern::decode_utf8(lines[i]);
        fuzz::require(pattern->matches(lines[i]) == reference_matches(*pieces, label),
                      "a label matches as the reference matches it");
    }
    return 0;
}
