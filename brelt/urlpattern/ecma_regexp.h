#pragma once
// ECMAScript regular expressions (with the "v" flag, as URL patterns compile
// them) evaluated by ICU. The source is checked against the ECMAScript grammar
// and rewritten where ICU's syntax or meaning differs ("$", ".", "\d", "\w",
// "\s", "\b", "[^]", named groups), so that a match here is a match there.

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

    // RegExpBuiltinExec from index 0: absent when there is no match; otherwise
    // the captures 1..n, each absent when its group took no part in the match.
    using Captures = std::vector<std::optional<std::string>>;
    std::optional<Captures> exec(std::string_view input) const;
    bool test(std::string_view input) const;

private:
    struct Compiled;
    explicit EcmaRegExp(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
    // Immutable once compiled; copies share it and may match from several threads.
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace brelt::urlpattern
