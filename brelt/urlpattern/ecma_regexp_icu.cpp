/*
 * Backs EcmaRegExp with ICU. create() translates the ECMAScript source into ICU syntax and
 * compiles the result once into a pattern that is then only read. exec() and test() each build a
 * matcher of their own over that shared pattern, with the step limit set on it. The capture list
 * records which ICU groups are the source's groups, so helper groups that the translation adds
 * never show up in the captures.
 */
#include "brelt/urlpattern/ecma_regexp.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace brelt::urlpattern {

struct EcmaRegExp::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    std::vector<int> capture_groups;  // ICU group numbers of the source's groups
};

core::Result<EcmaRegExp> EcmaRegExp::create(std::string_view source, bool ignore_case) {
    TranslatedRegExp translated = ZP_TRY(translate_ecma_regexp(source));
    UParseError parse_error{};
    UErrorCode status = U_ZERO_ERROR;
    // Only case folding is passed to ICU. Every other ECMAScript meaning is spelt out in the
    // translated pattern.
    const std::uint32_t flags = ignore_case ? UREGEX_CASE_INSENSITIVE : 0;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(translated.pattern), flags, parse_error, status));
    // The error quotes the ECMAScript source, not the ICU text, together with ICU's name for the
    // failure.
    if (U_FAILURE(status) || pattern == nullptr) {
        return core::make_error("invalid regular expression /" + std::string(source) +
                                "/: " + u_errorName(status));
    }
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern = std::move(pattern);
    compiled->capture_groups = std::move(translated.capture_groups);
    return EcmaRegExp(std::move(compiled));
}

namespace {

// A matcher is cheap next to the pattern and keeps match state, so each call
// has its own; the pattern is shared. Null when ICU cannot make one.
std::unique_ptr<icu::RegexMatcher> bounded_matcher(const icu::RegexPattern& pattern,
                                                   const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status) || matcher == nullptr) return nullptr;
    // The limit is in ICU's own step units, not seconds, so it ends a match the same way on any
    // machine.
    matcher->setTimeLimit(EcmaRegExp::kMatchStepLimit, status);
    if (U_FAILURE(status)) return nullptr;
    return matcher;
}

}  // namespace

core::Result<std::optional<EcmaRegExp::Captures>> EcmaRegExp::exec(std::string_view input) const {
    // ICU works on UTF-16, but captures are read back as text through group(), so no index
    // conversion is needed.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(input);
    const std::unique_ptr<icu::RegexMatcher> matcher = bounded_matcher(*compiled_->pattern, text);
    if (matcher == nullptr) return core::make_error("the regular expression matcher could not be made");
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->find(0, status);
    // A timeout is reported as an error, kept apart from no match, so the caller can tell "too
    // long" from "did not match".
    if (status == U_REGEX_TIME_OUT) return core::make_error("the regular expression match took too long");
    // Any other ICU failure, such as running out of stack, counts as no match.
    if (!found || U_FAILURE(status)) return std::optional<Captures>();
    Captures captures;
    captures.reserve(compiled_->capture_groups.size());
    for (const int group : compiled_->capture_groups) {
        // A negative start means the group took no part in the match, which ECMAScript reports as
        // undefined.
        if (matcher->start(group, status) < 0 || U_FAILURE(status)) {
            captures.emplace_back(std::nullopt);
            continue;
        }
        std::string value;
        matcher->group(group, status).toUTF8String(value);
        captures.emplace_back(std::move(value));
    }
    return std::optional<Captures>(std::move(captures));
}

bool EcmaRegExp::test(std::string_view input) const {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(input);
    const std::unique_ptr<icu::RegexMatcher> matcher = bounded_matcher(*compiled_->pattern, text);
    if (matcher == nullptr) return false;
    UErrorCode status = U_ZERO_ERROR;
    // find() stops on a timeout with a failure status, so a timed-out match returns false here.
    return matcher->find(0, status) && U_SUCCESS(status);
}

}  // namespace brelt::urlpattern
