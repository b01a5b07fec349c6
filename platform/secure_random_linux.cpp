#include <sys/random.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/secure_random.h"

namespace platform {

core::Result<void> fill_secure_random(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return core::make_error(last_system_error_text());
        }
        filled += static_cast<std::size_t>(got);
    }
    return core::success();
}

}  // namespace platform
