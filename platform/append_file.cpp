/*
 * Moves and destroys the owned descriptor: a moved-from object holds -1, which close() skips.
 * write_all hands the descriptor to platform::write_all.
 */
#include "platform/append_file.h"

#include <utility>

#include "platform/file_io.h"

namespace platform {

AppendFile::AppendFile(AppendFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

AppendFile::~AppendFile() {
    close();
}

core::Result<void> AppendFile::write_all(std::string_view bytes) const {
    return platform::write_all(fd_, bytes);
}

}  // namespace platform
