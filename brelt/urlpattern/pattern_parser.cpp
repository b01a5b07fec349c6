/*
 * Turns a URL-pattern string into a list of Parts, and turns Parts back into an anchored regular
 * expression with its group names or into a normalized pattern string. Parsing runs in a
 * PatternParser that decodes the input from UTF-8, tokenizes it strictly and walks the tokens in
 * one loop. Adjacent literal text collects in a pending buffer, which is encoded and flushed as
 * one FixedText part before the next group part is added. The two generators read the same
 * PatternOptions: the delimiter builds the segment wildcard regexp, and the prefix decides when
 * braces are needed.
 */
#include "brelt/urlpattern/pattern_parser.h"

#include <algorithm>
#include <optional>

#include "brelt/urlpattern/code_points.h"
#include "brelt/urlpattern/tokenizer.h"
#include "core/ascii.h"

namespace brelt::urlpattern {
namespace {

// Both the parser and the generators compare against this text to classify or rebuild FullWildcard
// parts.
constexpr std::string_view kFullWildcardRegexp = ".*";

// run moves parts_ out and never resets index_, so each instance serves a single run call, which
// is how parse_pattern_string uses it.
class PatternParser {
public:
    // options_ is a reference, so the PatternOptions must outlive the parser. The segment wildcard
    // is computed once from the delimiter; for "/" it is [^\/]+? .
    PatternParser(const PatternOptions& options, EncodingCallback encoding_callback)
        : options_(options),
          encoding_callback_(encoding_callback),
          segment_wildcard_regexp_(segment_wildcard_regexp(options)) {}

    core::Result<std::vector<Part>> run(std::string_view input) {
        tokens_ = ZP_TRY(tokenize(decode_utf8(input), TokenizePolicy::Strict));
        while (index_ < tokens_.size()) {
            const Token* char_token = try_consume(TokenType::Char);
            const Token* name_token = try_consume(TokenType::Name);
            // A Char token is consumed before it is known whether a group follows it. If no group
            // follows, the same token is reused below as fixed text.
            const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
            if (name_token != nullptr || regexp_or_wildcard_token != nullptr) {
                std::string prefix = char_token != nullptr ? char_token->value : std::string();
                // Only a char equal to options_.prefix stays as the part's prefix. With pathname
                // options, "-:id" yields fixed "-" followed by a group with an empty prefix.
                if (!prefix.empty() && prefix != options_.prefix) {
                    pending_fixed_value_ += prefix;
                    prefix.clear();
                }
                ZP_TRY_VOID(maybe_add_part_from_pending_fixed_value());
                const Token* modifier_token = try_consume_modifier();
                // Ungrouped parts never have a suffix; only the braces branch below supplies one.
                ZP_TRY_VOID(add_part(prefix, name_token, regexp_or_wildcard_token, "", modifier_token));
                continue;
            }
            const Token* fixed_token = char_token;
            if (fixed_token == nullptr) fixed_token = try_consume(TokenType::EscapedChar);
            if (fixed_token != nullptr) {
                pending_fixed_value_ += fixed_token->value;
                continue;
            }
            // Inside braces, text before the name becomes the prefix and text after it becomes the
            // suffix. For example, "{/:id.json}" gives prefix "/", name "id" and suffix ".json".
            // This prefix is not checked against options_.prefix.
            if (try_consume(TokenType::Open) != nullptr) {
                std::string prefix = consume_text();
                name_token = try_consume(TokenType::Name);
                regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
                std::string suffix = consume_text();
                ZP_TRY_VOID(consume_required(TokenType::Close));
                const Token* modifier_token = try_consume_modifier();
                ZP_TRY_VOID(add_part(prefix, name_token, regexp_or_wildcard_token, suffix, modifier_token));
                continue;
            }
            // Reaching this point means the token fits no branch above. Pending text is flushed,
            // and anything but End is an error; End is the last token, so consuming it ends the
            // loop.
            ZP_TRY_VOID(maybe_add_part_from_pending_fixed_value());
            ZP_TRY_VOID(consume_required(TokenType::End));
        }
        return std::move(parts_);
    }

private:
    // Advances only on a match. The returned pointers stay valid because tokens_ is not changed
    // after tokenizing.
    const Token* try_consume(TokenType type) {
        if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
        return &tokens_[index_++];
    }

    // An Asterisk right after a group is read as the "*" modifier rather than as a wildcard.
    const Token* try_consume_modifier() {
        const Token* token = try_consume(TokenType::OtherModifier);
        return token != nullptr ? token : try_consume(TokenType::Asterisk);
    }

    // A bare Asterisk counts as a full wildcard only when there is no name, so in ":id*" the
    // asterisk becomes a modifier instead.
    const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
        const Token* token = try_consume(TokenType::Regexp);
        if (name_token == nullptr && token == nullptr) token = try_consume(TokenType::Asterisk);
        return token;
    }

    core::Result<void> consume_required(TokenType type) {
        if (try_consume(type) != nullptr) return core::success();
        // Reports the code point index of the offending token, or 0 when no tokens remain.
        const std::size_t at = index_ < tokens_.size() ? tokens_[index_].index : 0;
        return core::make_error(std::string("invalid pattern: unexpected ") +
                                (type == TokenType::Close ? "text where '}' is expected" : "token") +
                                " (at code point " + std::to_string(at) + ")");
    }

    // Collects consecutive Char and EscapedChar values and returns an empty string if there are
    // none.
    std::string consume_text() {
        std::string result;
        while (true) {
            const Token* token = try_consume(TokenType::Char);
            if (token == nullptr) token = try_consume(TokenType::EscapedChar);
            if (token == nullptr) break;
            result += token->value;
        }
        return result;
    }

    // Does nothing when the buffer is empty, so repeated calls are harmless. The buffer is cleared
    // only after encoding succeeds.
    core::Result<void> maybe_add_part_from_pending_fixed_value() {
        if (pending_fixed_value_.empty()) return core::success();
        std::string encoded_value = ZP_TRY(encoding_callback_(pending_fixed_value_));
        pending_fixed_value_.clear();
        parts_.push_back(Part{PartType::FixedText, std::move(encoded_value), PartModifier::None, {}, {}, {}});
        return core::success();
    }

    core::Result<void> add_part(const std::string& prefix, const Token* name_token,
                                const Token* regexp_or_wildcard_token, const std::string& suffix,
                                const Token* modifier_token) {
        PartModifier modifier = PartModifier::None;
        // A modifier value other than ?, * or + leaves the modifier as None.
        if (modifier_token != nullptr) {
            if (modifier_token->value == "?") {
                modifier = PartModifier::Optional;
            } else if (modifier_token->value == "*") {
                modifier = PartModifier::ZeroOrMore;
            } else if (modifier_token->value == "+") {
                modifier = PartModifier::OneOrMore;
            }
        }
        // The suffix is always empty in this case, because consume_text already put all of the
        // text into the prefix.
        if (name_token == nullptr && regexp_or_wildcard_token == nullptr && modifier == PartModifier::None) {
            // A "{text}" grouping joins the surrounding fixed text.
            pending_fixed_value_ += prefix;
            return core::success();
        }
        ZP_TRY_VOID(maybe_add_part_from_pending_fixed_value());
        if (name_token == nullptr && regexp_or_wildcard_token == nullptr) {
            // "{text}?": fixed text with a modifier stands on its own.
            if (prefix.empty()) return core::success();
            std::string encoded_value = ZP_TRY(encoding_callback_(prefix));
            parts_.push_back(Part{PartType::FixedText, std::move(encoded_value), modifier, {}, {}, {}});
            return core::success();
        }

        std::string regexp_value;
        // A name alone gets the segment wildcard, and a lone Asterisk gets the full wildcard. An
        // explicit regexp whose text equals either wildcard is then stored as that wildcard type
        // with an empty value.
        if (regexp_or_wildcard_token == nullptr) {
            regexp_value = segment_wildcard_regexp_;
        } else if (regexp_or_wildcard_token->type == TokenType::Asterisk) {
            regexp_value = kFullWildcardRegexp;
        } else {
            regexp_value = regexp_or_wildcard_token->value;
        }
        PartType type = PartType::Regexp;
        if (regexp_value == segment_wildcard_regexp_) {
            type = PartType::SegmentWildcard;
            regexp_value.clear();
        } else if (regexp_value == kFullWildcardRegexp) {
            type = PartType::FullWildcard;
            regexp_value.clear();
        }

        std::string name;
        if (name_token != nullptr) {
            name = name_token->value;
        } else {
            // Unnamed groups are numbered "0", "1", and so on, in the order they appear.
            name = std::to_string(next_numeric_name_++);
        }
        // This scans every part added so far, so all names in one pattern must be distinct.
        const bool duplicate =
            std::any_of(parts_.begin(), parts_.end(), [&](const Part& part) { return part.name == name; });
        if (duplicate) return core::make_error("invalid pattern: duplicate group name \"" + name + "\"");

        std::string encoded_prefix = ZP_TRY(encoding_callback_(prefix));
        std::string encoded_suffix = ZP_TRY(encoding_callback_(suffix));
        parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                              std::move(encoded_prefix), std::move(encoded_suffix)});
        return core::success();
    }

    const PatternOptions& options_;
    EncodingCallback encoding_callback_;
    std::string segment_wildcard_regexp_;
    std::vector<Token> tokens_;
    std::vector<Part> parts_;
    std::string pending_fixed_value_;
    std::size_t index_ = 0;
    std::size_t next_numeric_name_ = 0;
};

// Gives the pattern and regexp spelling of a modifier, or an empty string for None.
std::string_view modifier_text(PartModifier modifier) {
    switch (modifier) {
        case PartModifier::ZeroOrMore:
            return "*";
        case PartModifier::Optional:
            return "?";
        case PartModifier::OneOrMore:
            return "+";
        case PartModifier::None:
            break;
    }
    return "";
}

// Tests only the first code point, to tell whether text placed right after ":name" would be read
// as part of that name.
bool starts_with_name_code_point(std::string_view text) {
    return !text.empty() && is_valid_name_code_point(first_code_point(text), false);
}

// Works byte by byte. Every special is ASCII, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
std::string escape(std::string_view input, std::string_view specials) {
    std::string result;
    result.reserve(input.size());
    for (const char c : input) {
        if (specials.find(c) != std::string_view::npos) result.push_back('\\');
        result.push_back(c);
    }
    return result;
}

}  // namespace

PatternOptions default_options() {
    return PatternOptions{"", "", false};
}
PatternOptions hostname_options() {
    return PatternOptions{".", "", false};
}
PatternOptions pathname_options() {
    return PatternOptions{"/", "/", false};
}

core::Result<std::vector<Part>> parse_pattern_string(std::string_view input, const PatternOptions& options,
                                                     EncodingCallback encoding_callback) {
    return PatternParser(options, encoding_callback).run(input);
}

// For delimiter "/" this returns [^\/]+? , a lazy run of one or more characters other than the
// delimiter.
std::string segment_wildcard_regexp(const PatternOptions& options) {
    return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

std::string escape_regexp_string(std::string_view input) {
    return escape(input, ".+*?^${}()[]|/\\");
}

std::string escape_pattern_string(std::string_view input) {
    return escape(input, "+*?:{}()\\");
}

// The result is anchored with ^ and $. names gets one entry per non-fixed part, in order, so
// names[i] belongs to capture group i+1.
RegexpAndNames generate_regexp_and_names(const std::vector<Part>& parts, const PatternOptions& options) {
    RegexpAndNames out;
    std::string& result = out.regexp;
    result = "^";
    for (const Part& part : parts) {
        const std::string_view modifier = modifier_text(part.modifier);
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                result += escape_regexp_string(part.value);
            } else {
                result += "(?:" + escape_regexp_string(part.value) + ")";
                result += modifier;
            }
            continue;
        }
        out.names.push_back(part.name);
        std::string regexp_value = part.value;
        // Wildcards are stored with an empty value, so their regexp is rebuilt here from options.
        if (part.type == PartType::SegmentWildcard) {
            regexp_value = segment_wildcard_regexp(options);
        } else if (part.type == PartType::FullWildcard) {
            regexp_value = kFullWildcardRegexp;
        }
        const bool repeating =
            part.modifier == PartModifier::ZeroOrMore || part.modifier == PartModifier::OneOrMore;
        // For repeating parts, the inner (?: ) makes the modifier repeat the whole regexp. With
        // pathname options, an unprefixed ":id+" gives ((?:[^\/]+?)+).
        if (part.prefix.empty() && part.suffix.empty()) {
            if (!repeating) {
                result += "(" + regexp_value + ")";
                result += modifier;
            } else {
                result += "((?:" + regexp_value + ")";
                result += modifier;
                result += ")";
            }
            continue;
        }
        const std::string prefix = escape_regexp_string(part.prefix);
        const std::string suffix = escape_regexp_string(part.suffix);
        // With pathname options, "/:id?" gives (?:\/([^\/]+?))? .
        if (!repeating) {
            result += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")";
            result += modifier;
            continue;
        }
        // The prefix and suffix separate repetitions but do not open or close them.
        result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix + "(?:" + regexp_value +
                  "))*)" + suffix + ")";
        if (part.modifier == PartModifier::ZeroOrMore) result += "?";
    }
    result += "$";
    return out;
}

std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
    std::string result;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const Part& part = parts[index];
        const Part* previous_part = index > 0 ? &parts[index - 1] : nullptr;
        const Part* next_part = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
        const std::string_view modifier = modifier_text(part.modifier);
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                result += escape_pattern_string(part.value);
                continue;
            }
            result += "{" + escape_pattern_string(part.value) + "}";
            result += modifier;
            continue;
        }
        // A name starting with a digit is treated as a generated number and is left out of the
        // output.
        const bool custom_name = !part.name.empty() && !core::is_ascii_digit(part.name[0]);
        // Braces are needed when there is a suffix, or when the prefix is something the parser
        // would not take as an automatic prefix.
        bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
        // Without braces, ":a" followed by fixed text "b" would print as ":ab". A following
        // numeric-named part prints as "(...)", which would be read as this name's regexp.
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
            part.modifier == PartModifier::None && next_part != nullptr && next_part->prefix.empty() &&
            next_part->suffix.empty()) {
            if (next_part->type == PartType::FixedText) {
                needs_grouping = starts_with_name_code_point(next_part->value);
            } else {
                needs_grouping = !next_part->name.empty() && core::is_ascii_digit(next_part->name[0]);
            }
        }
        // With pathname options, fixed text ending in "/" followed by ":id" with an empty prefix
        // is braced. Otherwise reparsing would take that "/" as the group's prefix.
        if (!needs_grouping && part.prefix.empty() && previous_part != nullptr &&
            previous_part->type == PartType::FixedText && !options.prefix.empty() &&
            !previous_part->value.empty() && previous_part->value.back() == options.prefix[0]) {
            needs_grouping = true;
        }
        if (needs_grouping) result += "{";
        result += escape_pattern_string(part.prefix);
        if (custom_name) result += ":" + part.name;
        if (part.type == PartType::Regexp) {
            result += "(" + part.value + ")";
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            result += "(" + segment_wildcard_regexp(options) + ")";
        } else if (part.type == PartType::FullWildcard) {
            // A bare "*" is used only when it cannot be read as a modifier on the previous part;
            // otherwise the full wildcard is written as (.*).
            if (!custom_name &&
                (previous_part == nullptr || previous_part->type == PartType::FixedText ||
                 previous_part->modifier != PartModifier::None || needs_grouping || !part.prefix.empty())) {
                result += "*";
            } else {
                result += "(";
                result += kFullWildcardRegexp;
                result += ")";
            }
        }
        // The backslash turns the suffix's first character into an escaped char, so it is not read
        // as part of the name.
        if (part.type == PartType::SegmentWildcard && custom_name &&
            starts_with_name_code_point(part.suffix)) {
            result += "\\";
        }
        result += escape_pattern_string(part.suffix);
        if (needs_grouping) result += "}";
        result += modifier;
    }
    return result;
}

}  // namespace brelt::urlpattern
