#include "shell/browser_args.h"

#include <cstdlib>

#include "core/panic.h"
#include "platform/os_error.h"

namespace shell {

std::string apply_default_browser_arguments() {
    const std::string name(BROWSER_ARGUMENTS_VARIABLE);
    if (std::getenv(name.c_str()) != nullptr) {
        return name + " already set by env (kept)";
    }
    const std::string value(DEFAULT_BROWSER_ARGUMENTS);
    if (::setenv(name.c_str(), value.c_str(), 0) != 0) {
        core::panic("failed to set " + name + ": " + platform::last_system_error_text());
    }
    return name + " not set by env; set to the client's default switches: " + value;
}

}  // namespace shell
