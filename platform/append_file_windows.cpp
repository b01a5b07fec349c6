#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/append_file.h"
#include "platform/os_error.h"

namespace platform {

// Append-only access (FILE_APPEND_DATA without FILE_WRITE_DATA) makes the
// system put every write at the end, also for write_all's WriteFile calls.
// The handle becomes a C run-time descriptor, which closing releases.
core::Result<AppendFile> AppendFile::open(const std::filesystem::path& path) {
    const HANDLE handle =
        ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return core::make_error(last_system_error_text());
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        const std::string error = system_error_text(ERROR_TOO_MANY_OPEN_FILES);
        ::CloseHandle(handle);
        return core::make_error(error);
    }
    return AppendFile(fd);
}

void AppendFile::close() {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = -1;
}

}  // namespace platform
