#pragma once
// Pattern strings parsed into part lists, and part lists turned back into a
// regular expression (with its group names) or a normalised pattern string.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace brelt::urlpattern {

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class PartModifier { None, Optional, ZeroOrMore, OneOrMore };

// One piece of a pattern: fixed text, or one matching group with its fixed
// prefix and suffix and a modifier.
struct Part {
    PartType type = PartType::FixedText;
    std::string value;  // fixed text, or the custom regular expression
    PartModifier modifier = PartModifier::None;
    std::string name;
    std::string prefix;
    std::string suffix;
};

struct PatternOptions {
    // One ASCII character or empty: ":name" matches up to the delimiter.
    std::string delimiter;
    // One ASCII character or empty: a prefix that turns optional with a group.
    std::string prefix;
    bool ignore_case = false;
};

PatternOptions default_options();
PatternOptions hostname_options();
PatternOptions pathname_options();

// Validates and encodes one fixed text piece of a pattern string.
using EncodingCallback = core::Result<std::string> (*)(std::string_view);

core::Result<std::vector<Part>> parse_pattern_string(std::string_view input, const PatternOptions& options,
                                                     EncodingCallback encoding_callback);

// The regular expression of a part list (ECMAScript syntax, anchored at both
// ends) and the names of its capturing groups in order.
struct RegexpAndNames {
    std::string regexp;
    std::vector<std::string> names;
};
RegexpAndNames generate_regexp_and_names(const std::vector<Part>& parts, const PatternOptions& options);

std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options);

// "[^" + the escaped delimiter + "]+?".
std::string segment_wildcard_regexp(const PatternOptions& options);
std::string escape_regexp_string(std::string_view input);
std::string escape_pattern_string(std::string_view input);

}  // namespace brelt::urlpattern
