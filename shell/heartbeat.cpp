#include "shell/heartbeat.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "shell/logs.h"

namespace shell {

void heartbeat_loop() {
    std::uint64_t counter = 0;
    while (true) {
        // No catching up: the period is the sleep plus the time of the write.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ++counter;
        debug_log("heartbeat #" + std::to_string(counter));
    }
}

}  // namespace shell
