#pragma once
// Shell-style wildcard patterns for window and web-view labels: "*" stands
// for any run of characters, "?" for one character, "[...]" for one character
// of the class ("[!...]" or "[^...]" for one outside it, "a-z" for a range, a
// "]" right after the opening bracket for itself). Every other character
// stands for itself. A pattern matches a whole label, case-sensitively.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace brelt::acl {

class LabelPattern {
public:
    // Fails on an unclosed class or a range whose ends are out of order.
    static core::Result<LabelPattern> compile(std::string_view text);

    bool matches(std::string_view label) const;
    const std::string& text() const { return text_; }

private:
    enum class Kind { Literal, AnyOne, AnyRun, Class };
    struct Element {
        Kind kind = Kind::Literal;
        char32_t literal = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };

    LabelPattern(std::string text, std::vector<Element> elements)
        : text_(std::move(text)), elements_(std::move(elements)) {}
    static bool element_matches(const Element& element, char32_t c);

    std::string text_;
    std::vector<Element> elements_;
};

}  // namespace brelt::acl
