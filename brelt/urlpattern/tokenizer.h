#pragma once
// The lexical step of pattern strings: a pattern string becomes a list of
// tokens (groups, names, regular expressions, modifiers and plain characters).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace brelt::urlpattern {

enum class TokenType {
    Open,           // "{"
    Close,          // "}"
    Regexp,         // "(...)"; the value is the text between the parentheses
    Name,           // ":name"; the value is the name
    Char,           // a code point without special meaning
    EscapedChar,    // "\c"; the value is c
    OtherModifier,  // "?" or "+"
    Asterisk,       // "*"
    End,
    InvalidChar,  // only under the lenient policy
};

struct Token {
    TokenType type = TokenType::InvalidChar;
    std::size_t index = 0;  // code point index of the token in the input
    std::string value;      // UTF-8
};

// Strict tokenizing fails on the first malformed construct; lenient tokenizing
// turns it into an InvalidChar token instead (the constructor string parser
// uses it to find component boundaries only).
enum class TokenizePolicy { Strict, Lenient };

// The list always ends with an End token.
core::Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

}  // namespace brelt::urlpattern
