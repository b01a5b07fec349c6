#pragma once

#include <string>
#include <string_view>

#include "brelt/app_config.h"

namespace config {

// The content-security policy: nine directives joined by "; ".
std::string content_security_policy(std::string_view kiosk_origin);

brelt::SecurityPolicy security_policy(std::string_view kiosk_origin);

}  // namespace config
