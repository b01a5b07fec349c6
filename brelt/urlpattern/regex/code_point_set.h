#pragma once
// A set of code points as a sorted list of boundaries (an inversion list),
// with the set algebra that bracket expressions need.

#include <vector>

#include "brelt/urlpattern/regex/unicode_tables.h"

namespace brelt::urlpattern::regex {

class CodePointSet {
public:
    CodePointSet() = default;
    static CodePointSet of_list(InversionList list);
    static CodePointSet range(char32_t first, char32_t last);

    bool contains(char32_t code_point) const { return inversion_list_contains(bounds_, code_point); }
    bool empty() const { return bounds_.empty(); }

    void add(const CodePointSet& other);
    void intersect(const CodePointSet& other);
    void subtract(const CodePointSet& other);
    void complement();

    // Adds every code point whose simple case folding equals that of a member.
    void close_over_case();

    friend bool operator==(const CodePointSet&, const CodePointSet&) = default;

private:
    std::vector<char32_t> bounds_;
};

}  // namespace brelt::urlpattern::regex
