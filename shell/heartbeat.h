#pragma once

namespace shell {

// Body of the heartbeat thread: every 500 ms a "heartbeat #N" line, N from 1.
[[noreturn]] void heartbeat_loop();

}  // namespace shell
