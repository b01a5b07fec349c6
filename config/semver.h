#pragma once

#include <string_view>

#include "brelt/app_config.h"
#include "core/result.h"

namespace config {

// MAJOR.MINOR.PATCH[-PRE][+BUILD], numbers without leading zeros.
core::Result<brelt::SemVer> parse_semver(std::string_view text);

}  // namespace config
