#pragma once
// The names of the system this build runs on, as the logs write them.

#include <string_view>

namespace platform {

// "linux" or "windows".
std::string_view os_name();

// The processor architecture the program is built for: "x86_64", "aarch64",
// or "unknown".
std::string_view arch_name();

}  // namespace platform
