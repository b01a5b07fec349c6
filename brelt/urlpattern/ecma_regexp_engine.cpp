#include "brelt/urlpattern/code_points.h"
#include "brelt/urlpattern/ecma_regexp.h"
#include "brelt/urlpattern/regex/regex.h"

namespace brelt::urlpattern {
namespace {

// The regex engine counts single instructions where ICU counts steps of ten
// thousand operations: this budget ends the same catastrophic matches, and a
// linear match of a million code points takes under a twentieth of it.
constexpr std::size_t kEngineStepBudget = std::size_t{EcmaRegExp::kMatchStepLimit} * 100'000;

}  // namespace

struct EcmaRegExp::Compiled {
    regex::Regex regex;
    std::vector<int> capture_groups;  // engine group numbers of the source's groups
};

core::Result<EcmaRegExp> EcmaRegExp::create(std::string_view source, bool ignore_case) {
    TranslatedRegExp translated = ZP_TRY(translate_ecma_regexp(source));
    auto regex = regex::Regex::compile(decode_utf8(translated.pattern), ignore_case);
    if (!regex)
        return core::make_error("invalid regular expression /" + std::string(source) + "/: " + regex.error());
    auto compiled =
        std::make_shared<Compiled>(Compiled{std::move(regex).value(), std::move(translated.capture_groups)});
    return EcmaRegExp(std::move(compiled));
}

core::Result<std::optional<EcmaRegExp::Captures>> EcmaRegExp::exec(std::string_view input) const {
    const std::u32string text = decode_utf8(input);
    const regex::SearchResult result = compiled_->regex.search(text, kEngineStepBudget);
    if (result.outcome == regex::SearchOutcome::StepLimitReached) {
        return core::make_error("the regular expression match took too long");
    }
    // Too deep to finish counts as no match, as ICU's stack limit does in the ICU build.
    if (result.outcome != regex::SearchOutcome::Found) return std::optional<Captures>();
    Captures captures;
    captures.reserve(compiled_->capture_groups.size());
    for (const int group : compiled_->capture_groups) {
        const std::optional<regex::CaptureSpan>& span = result.groups[static_cast<std::size_t>(group) - 1];
        if (!span) {
            captures.emplace_back(std::nullopt);
            continue;
        }
        captures.emplace_back(
            encode_utf8(std::u32string_view(text).substr(span->begin, span->end - span->begin)));
    }
    return std::optional<Captures>(std::move(captures));
}

bool EcmaRegExp::test(std::string_view input) const {
    return compiled_->regex.search(decode_utf8(input), kEngineStepBudget).outcome ==
           regex::SearchOutcome::Found;
}

}  // namespace brelt::urlpattern
