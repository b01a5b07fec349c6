#pragma once
// The application context: everything the framework needs to run this
// client, built from constants.

#include <string_view>

#include "brelt/app_config.h"

namespace config {

// Builds the context for KIOSK_ORIGIN. A constant that does not parse is a
// panic on the calling thread.
brelt::AppContext generate_app_context(brelt::AssetTable assets);

// The same for a given origin (tests build contexts for other origins).
brelt::AppContext generate_app_context_for(std::string_view kiosk_origin, brelt::AssetTable assets);

}  // namespace config
