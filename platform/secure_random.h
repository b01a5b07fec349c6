#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/result.h"

namespace platform {

// Fills bytes from the operating system's secure random source.
core::Result<void> fill_secure_random(std::span<std::uint8_t> bytes);

}  // namespace platform
