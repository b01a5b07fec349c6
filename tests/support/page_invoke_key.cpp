/*
 * Finds the invoke key by plain text search: in the first script that holds the marker, it returns
 * the characters after the marker up to the next double quote; empty when no script holds it.
 */
#include "tests/support/page_invoke_key.h"

#include <string_view>

namespace testing_support {

std::string invoke_key_in_scripts(const std::vector<std::string>& scripts) {
    constexpr std::string_view kMarker = "const __BRELT_INVOKE_KEY__ = \"";
    for (const std::string& script : scripts) {
        const std::size_t start = script.find(kMarker);
        if (start == std::string::npos) continue;
        const std::size_t begin = start + kMarker.size();
        // With no closing quote, find gives npos, and substr takes the rest of the script.
        return script.substr(begin, script.find('"', begin) - begin);
    }
    return {};
}

}  // namespace testing_support
