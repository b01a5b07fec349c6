#pragma once

#include <string_view>

namespace config {

// The HTTPS origin of the kiosk web application ("https://" and the host, no
// port, no path, no trailing slash). A build-time constant: the build links
// exactly one definition.
extern const std::string_view KIOSK_ORIGIN;

}  // namespace config
