#include <fcntl.h>
#include <unistd.h>

#include "platform/append_file.h"
#include "platform/os_error.h"

namespace platform {

// Linux lets every opener read, write and delete; O_APPEND puts each write at the end.
core::Result<AppendFile> AppendFile::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return core::make_error(last_system_error_text());
    return AppendFile(fd);
}

void AppendFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace platform
