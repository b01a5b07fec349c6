#pragma once
// The invoke key as the command channel's page scripts carry it.

#include <string>
#include <vector>

namespace testing_support {

// The key in the first of the scripts that holds one; empty when none does.
std::string invoke_key_in(const std::vector<std::string>& page_scripts);

}  // namespace testing_support
