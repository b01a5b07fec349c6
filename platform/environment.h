#pragma once
// The process environment.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace platform {

// The variable's value; nullopt when it is not set (an empty value is set).
std::optional<std::string> environment_variable(std::string_view name);

// Sets the variable, replacing any value; the system error text on failure.
core::Result<void> set_environment_variable(std::string_view name, std::string_view value);

}  // namespace platform
