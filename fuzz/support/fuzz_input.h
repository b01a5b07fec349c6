#pragma once
// Reading the text forms in which the targets take their inputs: lines
// separated by line feeds, and a placeholder for the channel's invoke key.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

// Stands for the invoke key of the channel under test wherever an input names
// it, so that stored inputs get past the key check of every process.
inline constexpr std::string_view kKeyPlaceholder = "{key}";

std::string_view as_text(const std::uint8_t* data, std::size_t size);

// The text before the first line feed and the text after it; without a line
// feed, the whole text and nothing.
std::pair<std::string_view, std::string_view> split_first_line(std::string_view text);

// Every line of the text, without its line feed; a final line feed ends the
// last line rather than starting an empty one.
std::vector<std::string_view> split_lines(std::string_view text);

// The text with every kKeyPlaceholder replaced by key.
std::string with_key(std::string_view text, std::string_view key);

}  // namespace fuzz
