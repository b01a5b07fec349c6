#include <fcntl.h>
#include <io.h>

#include "platform/handle_windows.h"
#include "platform/os_error.h"
#include "platform/standard_streams.h"

namespace platform {

// A windowed process starts without standard streams: the C run-time's
// descriptors 0 to 2 are then free, and the first files opened would take them.
void open_missing_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        const intptr_t handle = ::_get_osfhandle(fd);
        // -2: the run-time's mark for a stream that has no console behind it.
        if (handle != -1 && handle != -2) continue;
        const int opened = ::_wopen(L"NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
        if (opened >= 0 && opened != fd) {
            ::_dup2(opened, fd);
            ::_close(opened);
        }
    }
}

// Straight to the system handle behind the run-time's descriptor 2 (the one
// open_missing_standard_streams fills): the run-time's own write would turn
// "\n" into "\r\n" on a descriptor in text mode.
core::Result<void> write_standard_error(std::string_view text) {
    const intptr_t handle = ::_get_osfhandle(2);
    // -2: a standard stream of a process without a console.
    if (handle == -1 || handle == -2) return core::make_error(system_error_text(ERROR_INVALID_HANDLE));
    return write_all(reinterpret_cast<HANDLE>(handle), text);
}

// Windows has no SIGPIPE: a write to a pipe or socket whose reader has gone
// fails with an error (ERROR_NO_DATA, WSAECONNRESET) and nothing ends the
// process, so there is nothing to ignore.
void ignore_broken_pipe_signal() {}

}  // namespace platform
