/*
 * Owns Linux descriptors and wraps the write, close and fsync calls that a signal can interrupt.
 * FileDescriptor::close sets fd_ to -1 before closing, so the destructor never closes the same
 * descriptor twice.
 */
#include "platform/descriptor_linux.h"

#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace platform {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

core::Result<void> FileDescriptor::close() {
    const int fd = fd_;
    fd_ = -1;
    // EINTR is not reported as a failure: the descriptor counts as closed and is not closed again.
    if (::close(fd) != 0 && errno != EINTR) return core::make_error(last_system_error_text());
    return core::success();
}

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

int retry_on_interrupt(int (*call)(int), int fd) {
    int result = 0;
    do {
        result = call(fd);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace platform
