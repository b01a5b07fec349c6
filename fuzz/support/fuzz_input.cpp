/*
 * Turns fuzz input bytes into line views and fills in the invoke key. Every view points into the
 * caller's bytes and lives only as long as they do.
 */
#include "fuzz/support/fuzz_input.h"

namespace fuzz {

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    // A zero size gives an empty view without using data, which may then be null.
    return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

std::pair<std::string_view, std::string_view> split_first_line(std::string_view text) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return {text, {}};
    return {text.substr(0, end), text.substr(end + 1)};
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto [line, rest] = split_first_line(text);
        lines.push_back(line);
        text = rest;
    }
    return lines;
}

std::string with_key(std::string_view text, std::string_view key) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0;;) {
        // Past the last placeholder found is npos, so found - at wraps round and substr keeps the
        // rest: "a{key}b" with key K gives "aKb".
        const std::size_t found = text.find(kKeyPlaceholder, at);
        out.append(text.substr(at, found - at));
        if (found == std::string_view::npos) return out;
        out.append(key);
        at = found + kKeyPlaceholder.size();
    }
}

}  // namespace fuzz
