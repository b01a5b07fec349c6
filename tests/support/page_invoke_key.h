#pragma once
// The invoke key that a channel's page scripts carry, read back from them.

#include <string>
#include <vector>

namespace testing_support {

// The key held by the transport script's closure; empty when no script holds it.
std::string invoke_key_in_scripts(const std::vector<std::string>& scripts);

}  // namespace testing_support
