/*
 * Compiles label patterns into a list of elements over decoded code points and matches whole
 * labels against that list. compile turns each literal, "?", "*" or bracketed class into one
 * Element. matches walks the label, testing single characters with element_matches, and backtracks
 * only to the most recent "*".
 */
#include "brelt/acl/label_pattern.h"

#include "brelt/urlpattern/code_points.h"

namespace brelt::acl {

core::Result<LabelPattern> LabelPattern::compile(std::string_view text) {
    const std::u32string code_points = urlpattern::decode_utf8(text);
    std::vector<Element> elements;
    for (std::size_t i = 0; i < code_points.size(); ++i) {
        const char32_t c = code_points[i];
        Element element;
        if (c == U'*') {
            // Runs of "*" mean the same as one.
            if (!elements.empty() && elements.back().kind == Kind::AnyRun) continue;
            element.kind = Kind::AnyRun;
        } else if (c == U'?') {
            element.kind = Kind::AnyOne;
        } else if (c == U'[') {
            element.kind = Kind::Class;
            std::size_t j = i + 1;
            if (j < code_points.size() && (code_points[j] == U'!' || code_points[j] == U'^')) {
                element.negated = true;
                ++j;
            }
            const std::size_t first = j;
            // A "]" in the first position is a member, not the end: "[]a]" holds "]" and "a".
            while (j < code_points.size() && (code_points[j] != U']' || j == first)) {
                char32_t low = code_points[j];
                char32_t high = low;
                // A "-" makes a range only when a character other than "]" follows it; in "[a-]"
                // both "a" and "-" are members.
                if (j + 2 < code_points.size() && code_points[j + 1] == U'-' && code_points[j + 2] != U']') {
                    high = code_points[j + 2];
                    j += 2;
                    if (high < low) {
                        return core::make_error("label pattern \"" + std::string(text) +
                                                "\": a range is out of order");
                    }
                }
                element.ranges.emplace_back(low, high);
                ++j;
            }
            // Running out of characters without a closing "]" fails; "[abc" is refused here.
            if (j >= code_points.size()) {
                return core::make_error("label pattern \"" + std::string(text) + "\": a class is not closed");
            }
            // Leaves i on the "]" so the loop's ++i steps past the class.
            i = j;
        } else {
            element.literal = c;
        }
        elements.push_back(std::move(element));
    }
    return LabelPattern(std::string(text), std::move(elements));
}

bool LabelPattern::element_matches(const Element& element, char32_t c) {
    switch (element.kind) {
        case Kind::Literal:
            return element.literal == c;
        case Kind::AnyOne:
            return true;
        case Kind::Class: {
            bool in_class = false;
            // A negated class matches when c falls in no range: for "[!a-c]" the character "d"
            // gives in_class false, which differs from negated true.
            for (const auto& [low, high] : element.ranges) in_class = in_class || (low <= c && c <= high);
            return in_class != element.negated;
        }
        case Kind::AnyRun:
            break;
    }
    return false;
}

bool LabelPattern::matches(std::string_view label) const {
    const std::u32string text = urlpattern::decode_utf8(label);
    // Greedy matching that, on a mismatch, lets the last "*" take one more
    // character; linear in the label for each "*".
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = elements_.size();
    std::size_t star_text = 0;
    while (t < text.size()) {
        if (p < elements_.size() && elements_[p].kind == Kind::AnyRun) {
            star = p++;
            star_text = t;
        } else if (p < elements_.size() && element_matches(elements_[p], text[t])) {
            ++p;
            ++t;
        } else if (star != elements_.size()) {
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < elements_.size() && elements_[p].kind == Kind::AnyRun) ++p;
    return p == elements_.size();
}

}  // namespace brelt::acl
