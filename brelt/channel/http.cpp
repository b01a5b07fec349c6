/*
 * Keeps headers as an ordered list of name/value pairs; append keeps duplicates, while set and get
 * match names with ASCII case folded.
 */
#include "brelt/channel/http.h"

#include <algorithm>

#include "core/ascii.h"

namespace brelt::channel {

using core::equal_ignoring_ascii_case;

void HttpHeaders::append(std::string name, std::string value) {
    entries_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::set(std::string name, std::string value) {
    // Every earlier entry of that name goes, so the new pair is the only one and sits at the end,
    // not at the old position.
    std::erase_if(entries_, [&](const auto& entry) { return equal_ignoring_ascii_case(entry.first, name); });
    entries_.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string_view> HttpHeaders::get(std::string_view name) const {
    for (const auto& [key, value] : entries_) {
        // The first match wins, so after two appends of one name the earlier value is returned.
        if (equal_ignoring_ascii_case(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

}  // namespace brelt::channel
