#pragma once
// The system's own message for a Windows error code (a last-error or Windows
// Sockets value), without the " (os error N)" frame.

#include <cstdint>
#include <string>

namespace platform {

// FormatMessageW from the system's table, trailing white space removed;
// "OS Error N (FormatMessageW() returned error E)" when the system has no
// message for the code, "OS Error N (FormatMessageW() returned invalid UTF-16)"
// when its message is not well-formed.
std::string system_message(std::uint32_t code);

}  // namespace platform
