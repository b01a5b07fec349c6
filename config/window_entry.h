#pragma once

#include "brelt/app_config.h"

namespace config {

// The entry "main": the defaults but for create, url, user agent, size,
// title, full screen and decorations.
brelt::WindowEntry main_window_entry(brelt::url::Url start_address);

}  // namespace config
