#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace testing_support {

// Standard Base64 (with padding); stops at the first character outside the alphabet.
std::vector<std::uint8_t> base64_decode(std::string_view text);

}  // namespace testing_support
