/*
 * Fills in the browser start-up switches variable only when the environment lacks it, and reports
 * the decision as a log line.
 */
#include "shell/browser_args.h"

#include "core/panic.h"
#include "platform/environment.h"

namespace shell {

std::string apply_default_browser_arguments() {
    const std::string name(kBrowserArgumentsVariable);
    if (platform::environment_variable(name)) {
        return name + " already set by env (kept)";
    }
    const std::string value(DEFAULT_BROWSER_ARGUMENTS);
    // A failed set ends the process through core::panic instead of returning a log line.
    if (auto set = platform::set_environment_variable(name, value); !set.ok()) {
        core::panic("failed to set " + name + ": " + set.error());
    }
    return name + " not set by env; set to the client's default switches: " + value;
}

}  // namespace shell
