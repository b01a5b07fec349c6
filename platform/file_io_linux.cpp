/*
 * Writes a whole buffer to a descriptor, looping until every byte is taken. A short write advances
 * the view by the count written, and EINTR retries with the same remainder.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.h"
#include "platform/os_error.h"

namespace platform {

core::Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return core::make_error(last_system_error_text());
        }
        // A write that takes nothing would repeat forever.
        if (written == 0) return core::make_error("failed to write whole buffer");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return core::success();
}

}  // namespace platform
