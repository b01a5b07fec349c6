/*
 * Returns the first capture of a regex run over each page script in turn; the pattern is compiled
 * once, on the first call.
 */
#include "tests/support/invoke_key.h"

#include <regex>

namespace testing_support {

std::string invoke_key_in(const std::vector<std::string>& page_scripts) {
    static const std::regex kKey("const __BRELT_INVOKE_KEY__ = \"([^\"]+)\"");
    std::smatch match;
    for (const std::string& script : page_scripts) {
        if (std::regex_search(script, match, kKey)) return match[1];
    }
    return {};
}

}  // namespace testing_support
