#include "brelt/channel/http.h"

#include <algorithm>

namespace brelt {
namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

void HttpHeaders::append(std::string name, std::string value) {
    entries_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::set(std::string name, std::string value) {
    std::erase_if(entries_, [&](const auto& entry) { return equal_ignoring_ascii_case(entry.first, name); });
    entries_.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string_view> HttpHeaders::get(std::string_view name) const {
    for (const auto& [key, value] : entries_) {
        if (equal_ignoring_ascii_case(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

}  // namespace brelt
