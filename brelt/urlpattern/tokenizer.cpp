/*
 * Splits a URL pattern string into tokens: single characters, modifiers, braces, escaped
 * characters, ":name" group names and parenthesised regular expressions, closed by an End token.
 * index_ marks the start of the token being read and next_index_ is the read cursor; each
 * add_token records a token at index_ and moves index_ to where the next token starts. Under the
 * strict policy the first error is kept in error_ and ends the run. Otherwise the offending text
 * becomes an InvalidChar token and tokenizing goes on after it.
 */
#include "brelt/urlpattern/tokenizer.h"

#include <optional>

#include "brelt/urlpattern/code_points.h"

namespace brelt::urlpattern {
namespace {

bool is_ascii(char32_t code_point) {
    return code_point < 0x80;
}

class Tokenizer {
public:
    Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

    core::Result<std::vector<Token>> run() {
        // Each pass either adds a token, which moves index_ forward, or sets error_, which the
        // check below returns.
        while (index_ < input_.size()) {
            seek_and_get_next_code_point(index_);
            if (code_point_ == U'*') {
                add_token_with_default_position_and_length(TokenType::Asterisk);
            } else if (code_point_ == U'+' || code_point_ == U'?') {
                add_token_with_default_position_and_length(TokenType::OtherModifier);
            } else if (code_point_ == U'\\') {
                tokenize_escape();
            } else if (code_point_ == U'{') {
                add_token_with_default_position_and_length(TokenType::Open);
            } else if (code_point_ == U'}') {
                add_token_with_default_position_and_length(TokenType::Close);
            } else if (code_point_ == U':') {
                tokenize_name();
            } else if (code_point_ == U'(') {
                tokenize_regexp();
            } else {
                add_token_with_default_position_and_length(TokenType::Char);
            }
            if (error_) return std::move(*error_);
        }
        // The End token sits at the input length with an empty value.
        add_token_with_default_length(TokenType::End, index_, index_);
        return std::move(tokens_);
    }

private:
    void tokenize_escape() {
        // A backslash as the last code point has nothing to escape; under the lenient policy it
        // becomes an InvalidChar token of just the backslash.
        if (index_ == input_.size() - 1) {
            tokenizing_error(next_index_, index_, "a pattern ends with a lone backslash");
            return;
        }
        const std::size_t escaped_index = next_index_;
        get_next_code_point();
        // The token spans the backslash and the escaped code point, but its value is the escaped
        // code point alone: a backslash then "a" gives the value "a" and moves index_ by 2.
        add_token_with_default_length(TokenType::EscapedChar, next_index_, escaped_index);
    }

    void tokenize_name() {
        std::size_t name_position = next_index_;
        const std::size_t name_start = name_position;
        while (name_position < input_.size()) {
            seek_and_get_next_code_point(name_position);
            // The first code point is checked by the rule for the start of a name, the rest by the
            // rule for later ones; the first that fails ends the name without being consumed.
            if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
            name_position = next_index_;
        }
        // With no name code point, the lenient policy makes the ":" alone an InvalidChar token,
        // since the value runs from index_ to name_start.
        if (name_position <= name_start) {
            tokenizing_error(name_start, index_, "a ':' is not followed by a group name");
            return;
        }
        add_token_with_default_length(TokenType::Name, name_position, name_start);
    }

    void tokenize_regexp() {
        // depth counts open parentheses, the outer one included; escaped code points are skipped,
        // so an escaped ")" does not close.
        std::size_t depth = 1;
        std::size_t regexp_position = next_index_;
        const std::size_t regexp_start = regexp_position;
        while (regexp_position < input_.size()) {
            seek_and_get_next_code_point(regexp_position);
            if (!is_ascii(code_point_)) {
                // On each error here the lenient policy turns only the "(" into InvalidChar and
                // resumes right after it, since the value runs from index_ to regexp_start.
                return tokenizing_error(regexp_start, index_,
                                        "a regular expression holds a non-ASCII code point");
            }
            if (regexp_position == regexp_start && code_point_ == U'?') {
                return tokenizing_error(regexp_start, index_, "a regular expression group starts with '?'");
            }
            if (code_point_ == U'\\') {
                // A backslash in the last position would leave nothing to escape.
                if (regexp_position == input_.size() - 1) {
                    return tokenizing_error(regexp_start, index_,
                                            "a regular expression ends with a backslash");
                }
                get_next_code_point();
                if (!is_ascii(code_point_)) {
                    return tokenizing_error(regexp_start, index_,
                                            "a regular expression escapes a non-ASCII code point");
                }
                regexp_position = next_index_;
                continue;
            }
            if (code_point_ == U')') {
                --depth;
                if (depth == 0) {
                    regexp_position = next_index_;
                    break;
                }
            } else if (code_point_ == U'(') {
                ++depth;
                // A nested "(" must be followed by "?", making it a non-capturing group or a
                // lookaround; the "?" is read to check, then next_index_ is rewound so the next
                // pass reads it again.
                if (regexp_position == input_.size() - 1) {
                    return tokenizing_error(regexp_start, index_, "a regular expression is not closed");
                }
                const std::size_t temporary_position = next_index_;
                get_next_code_point();
                if (code_point_ != U'?') {
                    return tokenizing_error(regexp_start, index_,
                                            "a regular expression holds a capturing group");
                }
                next_index_ = temporary_position;
            }
            regexp_position = next_index_;
        }
        if (depth != 0) {
            return tokenizing_error(regexp_start, index_, "a regular expression is not closed");
        }
        // The value leaves out the closing ")": for "(a+)", regexp_start is 1 and the loop leaves
        // regexp_position at 4, past ")", so the length is 4 - 1 - 1 = 2 and the value is "a+";
        // "()" gives 0.
        const std::size_t regexp_length = regexp_position - regexp_start - 1;
        if (regexp_length == 0) {
            return tokenizing_error(regexp_start, index_, "a regular expression is empty");
        }
        add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
    }

    void get_next_code_point() {
        // Reads without a bounds check; each caller calls it only where a code point is left.
        code_point_ = input_[next_index_];
        ++next_index_;
    }

    void seek_and_get_next_code_point(std::size_t index) {
        next_index_ = index;
        get_next_code_point();
    }

    void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                   std::size_t value_length) {
        // The token keeps index_, where it began, while its value may start later, as for escapes
        // and names.
        tokens_.push_back(Token{type, index_, encode_utf8(input_.substr(value_position, value_length))});
        index_ = next_position;
    }

    void add_token_with_default_length(TokenType type, std::size_t next_position,
                                       std::size_t value_position) {
        add_token(type, next_position, value_position, next_position - value_position);
    }

    void add_token_with_default_position_and_length(TokenType type) {
        add_token_with_default_length(type, next_index_, index_);
    }

    void tokenizing_error(std::size_t next_position, std::size_t value_position, const char* reason) {
        if (policy_ == TokenizePolicy::Strict) {
            // The message reports index_, the start of the token being read, not the position of
            // the offending code point.
            error_ = core::make_error(std::string("invalid pattern: ") + reason + " (at code point " +
                                      std::to_string(index_) + ")");
            return;
        }
        add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
    }

    std::u32string_view input_;
    TokenizePolicy policy_;
    std::vector<Token> tokens_;
    std::size_t index_ = 0;
    std::size_t next_index_ = 0;
    char32_t code_point_ = 0;
    std::optional<core::Error> error_;
};

}  // namespace

core::Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

}  // namespace brelt::urlpattern
