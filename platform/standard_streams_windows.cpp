#include <fcntl.h>
#include <io.h>
#include <winternl.h>

#include <limits>
#include <optional>
#include <string>

#include "platform/handle_windows.h"
#include "platform/os_error.h"
#include "platform/standard_streams.h"

namespace platform {
namespace {

// FILE_PIPE_LOCAL_INFORMATION of the driver headers, which a program's
// build lacks.
struct PipeLocalInformation {
    ULONG type;
    ULONG configuration;
    ULONG maximum_instances;
    ULONG current_instances;
    ULONG inbound_quota;
    ULONG read_data_available;
    ULONG outbound_quota;
    ULONG write_quota_available;
    ULONG state;
    ULONG end;
};

// What the pipe says it takes at once through this end, or nothing when it
// does not say (a handle without FILE_READ_ATTRIBUTES, a socket).
std::optional<ULONG> write_quota(HANDLE pipe) {
    IO_STATUS_BLOCK status{};
    PipeLocalInformation information{};
    if (::NtQueryInformationFile(pipe, &status, &information, sizeof information, FilePipeLocalInformation) !=
        0) {
        return std::nullopt;
    }
    return information.write_quota_available;
}

// A synchronous pipe handle, which is what a process inherits as its
// standard error, has no write of its own that returns at once: only the
// pipe's nowait mode gives one. The mode belongs to the pipe end, not to
// this handle, so every holder of the end gets writes that return at once
// (having taken what fitted) instead of waiting. We take that: a pipe that a
// launcher gives as a windowed client's standard error serves the client
// alone as a rule, and without it a client whose reader has gone stops for
// good at its next line. The mode stays set: switching it back after each
// write would race with the writes of our other threads.
core::Result<void> make_writes_return_at_once(HANDLE pipe) {
    DWORD state = 0;
    if (!::GetNamedPipeHandleState(pipe, &state, nullptr, nullptr, nullptr, nullptr, 0)) {
        return core::make_error(last_system_error_text());
    }
    if ((state & PIPE_NOWAIT) != 0) return core::success();
    DWORD mode = (state & PIPE_READMODE_MESSAGE) | PIPE_NOWAIT;
    if (!::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr))
        return core::make_error(last_system_error_text());
    return core::success();
}

std::string not_at_once(std::size_t taken, std::size_t size) {
    return "standard error took " + std::to_string(taken) + " of " + std::to_string(size) + " bytes at once";
}

// One write into a pipe that returns at once, whole or not at all as far as
// the system lets us tell. The reported quota is the room left, less what a
// waiting read of the reader asks for: 0 is a full pipe or a reader waiting
// for at least the quota, and either way a write that returns at once then
// takes all or nothing. A quota of at least the text's size takes it whole.
// Between the two the pipe would take part of it (or, with a small read
// waiting, all): the text is left out rather than cut. Another writer of
// the same pipe in the same instant can still make a write come out part.
core::Result<void> write_to_pipe(HANDLE pipe, std::string_view text) {
    const std::optional<ULONG> quota = write_quota(pipe);
    if (!quota) return core::make_error(not_at_once(0, text.size()));
    if (*quota != 0 && *quota < text.size()) return core::make_error(not_at_once(0, text.size()));
    ZP_TRY_VOID(make_writes_return_at_once(pipe));
    if (text.size() > std::numeric_limits<DWORD>::max()) return core::make_error(not_at_once(0, text.size()));
    DWORD written = 0;
    if (!::WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        return core::make_error(last_system_error_text());
    }
    if (written < text.size()) return core::make_error(not_at_once(written, text.size()));
    return core::success();
}

}  // namespace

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
// "\n" into "\r\n" on a descriptor in text mode. A file, the NUL device or a
// console takes the whole text without waiting for a reader.
core::Result<void> write_standard_error(std::string_view text) {
    const intptr_t handle = ::_get_osfhandle(2);
    // -2: a standard stream of a process without a console.
    if (handle == -1 || handle == -2) return core::make_error(system_error_text(ERROR_INVALID_HANDLE));
    const HANDLE stream = reinterpret_cast<HANDLE>(handle);
    if (::GetFileType(stream) == FILE_TYPE_PIPE) return write_to_pipe(stream, text);
    return write_all(stream, text);
}

// Windows has no SIGPIPE: a write to a pipe or socket whose reader has gone
// fails with an error (ERROR_NO_DATA, WSAECONNRESET) and nothing ends the
// process, so there is nothing to ignore.
void ignore_broken_pipe_signal() {}

}  // namespace platform
