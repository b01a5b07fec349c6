#pragma once
// The shell's start-up routine.

#include <functional>

#include "brelt/app_config.h"

namespace shell {

// Builds the application context on its own thread (8 MiB stack) and returns
// it; a failed build writes one stderr line and ends the process with 101.
brelt::AppContext build_app_context(const std::function<brelt::AppContext()>& generate);

// Empties the debug log, writes the boot lines, starts the heartbeat, sets the
// browser switches, registers the shell's handlers, builds the configuration
// and hands control to the framework's event loop.
void run();

}  // namespace shell
