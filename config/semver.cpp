/*
 * Parses a semantic version by splitting off the build suffix at the first '+', then the
 * pre-release at the first '-', and only then the three dot-separated numbers. Every failure
 * returns an error naming the part that failed.
 */
#include "config/semver.h"

#include <charconv>

namespace config {
namespace {

bool parse_number(std::string_view part, std::uint64_t& out) {
    // Empty parts and leading zeros are refused, so "0" passes and "01" fails. from_chars reports
    // overflow of 64 bits as an error.
    if (part.empty() || (part.size() > 1 && part.front() == '0')) return false;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), out);
    // The end check refuses trailing characters, so "3a" fails even though "3" was read.
    return error == std::errc() && end == part.data() + part.size();
}

bool valid_identifiers(std::string_view text) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        // When no dot remains, dot - start wraps around to a huge count, and substr then takes the
        // rest of the text.
        const std::string_view identifier = text.substr(start, dot - start);
        // An empty identifier refuses "rc..1", "rc." and ".rc".
        if (identifier.empty()) return false;
        for (const char c : identifier) {
            const bool allowed =
                (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            if (!allowed) return false;
        }
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

core::Result<brelt::SemVer> parse_semver(std::string_view text) {
    brelt::SemVer version;
    std::string_view core_part = text;
    // Build metadata is cut first, so a hyphen inside it is not mistaken for a pre-release:
    // "1.0.0+build-5" keeps "build-5" as metadata and "1.0.0" as the core.
    if (const std::size_t plus = core_part.find('+'); plus != std::string_view::npos) {
        version.build_metadata = std::string(core_part.substr(plus + 1));
        if (!valid_identifiers(version.build_metadata)) return core::make_error("invalid build metadata");
        core_part = core_part.substr(0, plus);
    }
    // Only the first hyphen splits, so "1.0.0-rc-1" has the pre-release "rc-1".
    if (const std::size_t dash = core_part.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(core_part.substr(dash + 1));
        if (!valid_identifiers(version.pre_release)) return core::make_error("invalid pre-release");
        core_part = core_part.substr(0, dash);
    }
    const std::size_t first = core_part.find('.');
    const std::size_t second = first == std::string_view::npos ? first : core_part.find('.', first + 1);
    if (second == std::string_view::npos || !parse_number(core_part.substr(0, first), version.major) ||
        !parse_number(core_part.substr(first + 1, second - first - 1), version.minor) ||
        !parse_number(core_part.substr(second + 1), version.patch)) {
        return core::make_error("invalid version number");
    }
    return version;
}

}  // namespace config
