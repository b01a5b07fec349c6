// The regex engine (brelt/urlpattern/regex/), on what the ECMAScript
// translation makes of any source. Lines: the options ("i" ignores
// case), the ECMAScript source, then one text to search per line. Every search
// ends within its budget; a match lies inside the text, each group within the
// text and in order; and a search that ended is decided the same way with a
// larger budget.

#include <string>
#include <string_view>
#include <vector>

#include "brelt/urlpattern/code_points.h"
#include "brelt/urlpattern/ecma_regexp.h"
#include "brelt/urlpattern/regex/regex.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

namespace {

using brelt::urlpattern::regex::Regex;
using brelt::urlpattern::regex::SearchOutcome;
using brelt::urlpattern::regex::SearchResult;

// Small, so that the fuzzer spends its time on patterns rather than on one search.
constexpr std::size_t kBudget = 200'000;

void check_search(const Regex& regex, std::u32string_view text) {
    const SearchResult result = regex.search(text, kBudget);
    if (result.outcome != SearchOutcome::Found) {
        if (result.outcome == SearchOutcome::NotFound) {
            const SearchResult again = regex.search(text, kBudget * 4);
            fuzz::require(again.outcome == SearchOutcome::NotFound,
                          "a larger budget changes a decided search");
        }
        return;
    }
    fuzz::require(result.groups.size() == regex.capture_count(), "one entry per group");
    for (const auto& group : result.groups) {
        if (!group) continue;
        fuzz::require(group->begin <= group->end && group->end <= text.size(),
                      "a group lies inside the text");
    }
    const SearchResult again = regex.search(text, kBudget * 4);
    fuzz::require(again.outcome == SearchOutcome::Found && again.groups.size() == result.groups.size(),
                  "a larger budget changes a decided search");
    for (std::size_t i = 0; i < result.groups.size(); ++i) {
        const bool same = result.groups[i].has_value() == again.groups[i].has_value() &&
                          (!result.groups[i] || (result.groups[i]->begin == again.groups[i]->begin &&
                                                 result.groups[i]->end == again.groups[i]->end));
        fuzz::require(same, "a larger budget changes the groups of a match");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> lines = fuzz::split_lines(fuzz::as_text(data, size));
    if (lines.size() < 2) return 0;
    const bool ignore_case = lines[0].find('i') != std::string_view::npos;
    const auto translated = brelt::urlpattern::translate_ecma_regexp(lines[1]);
    if (!translated) return 0;
    const auto regex = Regex::compile(brelt::urlpattern::decode_utf8(translated->pattern), ignore_case);
    if (!regex) return 0;
    for (std::size_t i = 2; i < lines.size(); ++i)
        check_search(*regex, brelt::urlpattern::decode_utf8(lines[i]));
    return 0;
}
