/*
 * Creates a pipe with a kSize buffer and turns its write handle into a C run-time descriptor,
 * which _dup2 puts in place of descriptor 2; a _dup of the old descriptor 2 restores it later.
 * fill switches the pipe to PIPE_NOWAIT for its writes. drain reads only what PeekNamedPipe
 * reports, so ReadFile never waits.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "tests/support/standard_error_pipe.h"

namespace testing_support {
namespace {

HANDLE standard_error_handle() {
    // The handle behind the C run-time's descriptor 2; while ok(), that is the pipe's write end.
    return reinterpret_cast<HANDLE>(::_get_osfhandle(2));
}

void set_wait_mode(HANDLE pipe, DWORD wait) {
    DWORD mode = PIPE_READMODE_BYTE | wait;
    ::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
}

}  // namespace

StandardErrorPipe::StandardErrorPipe() {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, static_cast<DWORD>(kSize))) return;
    read_end_ = reinterpret_cast<std::intptr_t>(read);
    // On success the new descriptor owns the handle; on failure the handle is still this code's to
    // close.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(write), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(write);
        return;
    }
    saved_ = ::_dup(2);
    // _dup2 returns 0 on success; descriptor 2 keeps its own copy, so fd is closed either way.
    ok_ = ::_dup2(fd, 2) == 0;
    ::_close(fd);
}

StandardErrorPipe::~StandardErrorPipe() {
    // With no saved stream, descriptor 2 is only closed, which drops the pipe's write end.
    if (saved_ >= 0) {
        ::_dup2(static_cast<int>(saved_), 2);
        ::_close(static_cast<int>(saved_));
    } else if (ok_) {
        ::_close(2);
    }
    if (read_end_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(read_end_));
}

std::size_t StandardErrorPipe::fill() {
    // Writes that return at once for the filling only: the pipe waits again
    // afterwards, as a pipe that a process inherits does.
    const HANDLE pipe = standard_error_handle();
    set_wait_mode(pipe, PIPE_NOWAIT);
    std::size_t total = 0;
    const char block[4096] = {};
    for (DWORD size = sizeof block; size > 0; size /= 2) {
        DWORD written = 0;
        while (::WriteFile(pipe, block, size, &written, nullptr) && written > 0) total += written;
    }
    set_wait_mode(pipe, PIPE_WAIT);
    return total;
}

std::string StandardErrorPipe::drain(std::size_t most) {
    const HANDLE pipe = reinterpret_cast<HANDLE>(read_end_);
    std::string content;
    DWORD available = 0;
    // Reads stop at the available count, so ReadFile returns without waiting.
    while (content.size() < most && ::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) &&
           available > 0) {
        available = static_cast<DWORD>(std::min<std::size_t>(available, most - content.size()));
        const std::size_t before = content.size();
        content.resize(before + available);
        DWORD got = 0;
        // A failed read counts as 0 bytes; the resize drops the unused room and ends the loop.
        if (!::ReadFile(pipe, content.data() + before, available, &got, nullptr)) got = 0;
        content.resize(before + got);
        if (got == 0) break;
    }
    return content;
}

}  // namespace testing_support
