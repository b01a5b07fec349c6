#pragma once

#include "brelt/app_config.h"

namespace config {

// The 32 x 32 default window icon; refers to constant pixel data.
brelt::WindowIcon default_window_icon();

}  // namespace config
