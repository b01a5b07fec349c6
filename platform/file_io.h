#pragma once

#include <string_view>

#include "core/result.h"

namespace platform {

// Writes all of bytes to fd, continuing after short and interrupted writes;
// fails with the system error text.
core::Result<void> write_all(int fd, std::string_view bytes);

}  // namespace platform
