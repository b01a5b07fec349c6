#pragma once
// The system's own message for an error code, without the " (os error N)"
// frame that os_error.h adds: each system's file says where it comes from.

#include <string>

namespace platform {

std::string system_message(int code);

}  // namespace platform
