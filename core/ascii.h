#pragma once
// ASCII helpers for protocol texts (scheme names, header names, key names,
// media types, switches, URLs and patterns): only A to Z change case and only
// ASCII characters are digits or letters, whatever the locale.

#include <algorithm>
#include <string>
#include <string_view>

namespace core {

// The ASCII classes of the URL and URL Pattern standards, for bytes and code
// points alike: a byte beyond ASCII (of either sign), a code point beyond it
// or an end-of-input marker (-1) is in none of them.
constexpr bool is_ascii_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
constexpr bool is_ascii_alpha(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
constexpr bool is_ascii_alphanumeric(char32_t c) {
    return is_ascii_digit(c) || is_ascii_alpha(c);
}

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Tab, line feed, form feed, carriage return and space.
constexpr bool is_ascii_whitespace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

inline std::string ascii_lowercase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    return lower;
}

constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

}  // namespace core
