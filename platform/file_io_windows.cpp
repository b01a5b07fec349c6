#include <io.h>
#include <windows.h>

#include <algorithm>
#include <limits>

#include "platform/file_io.h"
#include "platform/os_error.h"

namespace platform {

// Writes straight to the descriptor's system handle: the C run-time's own
// write would turn "\n" into "\r\n" on descriptors in text mode. A file meant
// for appending is opened with append-only access, so every write lands at
// its end whatever the descriptor's flags.
core::Result<void> write_all(int fd, std::string_view bytes) {
    const intptr_t os_handle = ::_get_osfhandle(fd);
    // -2: a standard stream of a process without a console.
    if (os_handle == -1 || os_handle == -2) return core::make_error(system_error_text(ERROR_INVALID_HANDLE));
    HANDLE handle = reinterpret_cast<HANDLE>(os_handle);
    while (!bytes.empty()) {
        const DWORD offered =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), offered, &written, nullptr)) {
            return core::make_error(last_system_error_text());
        }
        // A write that takes nothing would repeat forever.
        if (written == 0) return core::make_error("failed to write whole buffer");
        bytes.remove_prefix(written);
    }
    return core::success();
}

}  // namespace platform
