#pragma once
// ECMAScript regular expressions (with the "v" flag, as URL patterns compile
// them) evaluated by ICU (ecma_regexp_icu.cpp) or, where there is no ICU, by
// the regex engine of brelt/urlpattern/regex/, which reads the same ICU syntax
// (ecma_regexp_engine.cpp). The source is checked against the ECMAScript
// grammar and rewritten where ICU's syntax or meaning differs ("$", ".", "\d",
// "\w", "\s", "\b", "[^]", named groups), so that a match here is a match there.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace brelt::urlpattern {

// The ICU pattern that matches what the ECMAScript source matches under the
// "v" flag, and the ICU numbers of the source's capturing groups (ICU has
// helper groups of its own); fails with a syntax error where ECMAScript would.
struct TranslatedRegExp {
    std::string pattern;
    std::vector<int> capture_groups;
};
core::Result<TranslatedRegExp> translate_ecma_regexp(std::string_view source);

class EcmaRegExp {
public:
    // RegExpCreate(source, ignore_case ? "vi" : "v").
    static core::Result<EcmaRegExp> create(std::string_view source, bool ignore_case);

    // Every match stops after kMatchStepLimit steps of ICU's engine (ten
    // thousand operations each; the regex engine gives a budget of
    // instructions in proportion): a backtracking pattern such as "(.*)"
    // repeated two dozen times would otherwise hold the caller for hours. A
    // linear match of a million characters takes about half of it (under a
    // twentieth on the other engine). The limit counts steps, not time, so a
    // match ends the same way on any machine and under any load.
    static constexpr int kMatchStepLimit = 250;

    // RegExpBuiltinExec from index 0: absent when there is no match; otherwise
    // the captures 1..n, each absent when its group took no part in the match.
    // Fails when the match cannot finish within the step limit: neither a
    // match nor a non-match can be reported then.
    using Captures = std::vector<std::optional<std::string>>;
    core::Result<std::optional<Captures>> exec(std::string_view input) const;
    // Whether the input matches; a match that cannot finish within the step
    // limit counts as no match, so whoever admits by a match refuses.
    bool test(std::string_view input) const;

private:
    struct Compiled;
    explicit EcmaRegExp(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
    // Immutable once compiled; copies share it and may match from several threads.
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace brelt::urlpattern
