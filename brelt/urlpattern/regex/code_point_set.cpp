/*
 * Implements CodePointSet's algebra over inversion lists: sorted boundaries where each
 * even-indexed entry starts a run of members and the next entry is the first code point after that
 * run, so an odd-length list runs to the end of Unicode. Union, intersection and difference all go
 * through one merge that walks both lists in order. Complement toggles membership at 0. Case
 * closure builds a set of single code points and unions it in.
 */
#include "brelt/urlpattern/regex/code_point_set.h"

#include <algorithm>
#include <set>

namespace brelt::urlpattern::regex {
namespace {

// One past the last code point. A final boundary at or above it is dropped, since an odd-length
// list already reaches the end.
constexpr char32_t kPastLast = 0x110000;

// Merges two inversion lists with a membership rule (union, intersection, ...).
template <typename Rule>
std::vector<char32_t> combine(const std::vector<char32_t>& a, const std::vector<char32_t>& b, Rule rule) {
    std::vector<char32_t> out;
    out.reserve(a.size() + b.size());
    std::size_t i = 0;
    std::size_t j = 0;
    bool inside = false;
    while (i < a.size() || j < b.size()) {
        // An exhausted list yields kPastLast + 1, above every real boundary. Equal entries are all
        // consumed at once, so each side's membership after next comes from the parity of its
        // index. Example: the union of a = {0x61, 0x64} and b = {0x63, 0x66} emits boundaries only
        // at 0x61 and 0x66.
        const char32_t next =
            std::min(i < a.size() ? a[i] : kPastLast + 1, j < b.size() ? b[j] : kPastLast + 1);
        while (i < a.size() && a[i] == next) ++i;
        while (j < b.size() && b[j] == next) ++j;
        const bool now = rule(i % 2 == 1, j % 2 == 1);
        if (now != inside) {
            out.push_back(next);
            inside = now;
        }
    }
    if (!out.empty() && out.back() >= kPastLast) out.pop_back();
    return out;
}

}  // namespace

bool inversion_list_contains(InversionList list, char32_t code_point) {
    const auto after = std::upper_bound(list.begin(), list.end(), code_point);
    // upper_bound counts the boundaries at or below code_point, and an odd count means inside.
    // With {0x61, 0x64}, 0x62 gives 1 (member) and 0x64 gives 2 (not a member).
    return (after - list.begin()) % 2 == 1;
}

CodePointSet CodePointSet::of_list(InversionList list) {
    CodePointSet set;
    set.bounds_.assign(list.begin(), list.end());
    if (!set.bounds_.empty() && set.bounds_.back() >= kPastLast) set.bounds_.pop_back();
    return set;
}

CodePointSet CodePointSet::range(char32_t first, char32_t last) {
    CodePointSet set;
    set.bounds_.push_back(first);
    // A range up to 0x10FFFF keeps a single boundary and so stays open to the end.
    if (last + 1 < kPastLast) set.bounds_.push_back(last + 1);
    return set;
}

void CodePointSet::add(const CodePointSet& other) {
    bounds_ = combine(bounds_, other.bounds_, [](bool a, bool b) { return a || b; });
}

void CodePointSet::intersect(const CodePointSet& other) {
    bounds_ = combine(bounds_, other.bounds_, [](bool a, bool b) { return a && b; });
}

void CodePointSet::subtract(const CodePointSet& other) {
    bounds_ = combine(bounds_, other.bounds_, [](bool a, bool b) { return a && !b; });
}

void CodePointSet::complement() {
    // Toggling membership at 0 complements: drop a leading 0 or add one.
    std::vector<char32_t> out;
    out.reserve(bounds_.size() + 1);
    const bool starts_inside = !bounds_.empty() && bounds_.front() == 0;
    if (!starts_inside) out.push_back(0);
    out.insert(out.end(), bounds_.begin() + (starts_inside ? 1 : 0), bounds_.end());
    bounds_ = std::move(out);
}

void CodePointSet::close_over_case() {
    // Code points that share a folding form one class: a class with a member
    // in the set joins it whole. The folded form itself belongs to its class.
    const std::span<const CaseFolding> foldings = simple_case_foldings();
    std::set<char32_t> classes;
    for (const CaseFolding& folding : foldings) {
        if (contains(folding.code_point) || contains(folding.folded)) classes.insert(folding.folded);
    }
    if (classes.empty()) return;
    std::vector<char32_t> members(classes.begin(), classes.end());
    for (const CaseFolding& folding : foldings) {
        if (classes.count(folding.folded) != 0) members.push_back(folding.code_point);
    }
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    CodePointSet added;
    for (const char32_t member : members) {
        // members is sorted and unique, so a code point right after the last run extends it: 0x4B
        // then 0x4C gives {0x4B, 0x4D}.
        if (!added.bounds_.empty() && added.bounds_.back() == member) {
            added.bounds_.back() = member + 1;
        } else {
            added.bounds_.push_back(member);
            added.bounds_.push_back(member + 1);
        }
    }
    add(added);
}

}  // namespace brelt::urlpattern::regex
