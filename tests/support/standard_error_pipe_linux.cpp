/*
 * Puts a pipe of kSize bytes in place of descriptor 2 and keeps a duplicate of the old stream,
 * which the destructor puts back. fill and drain switch O_NONBLOCK on only while they run, through
 * without_waiting.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tests/support/standard_error_pipe.h"

namespace testing_support {
namespace {

// Runs body with O_NONBLOCK set on fd's open file description, then clears it.
template <typename Body>
auto without_waiting(int fd, Body body) {
    // Flags live on the open file description, which is shared with its duplicates; the saved
    // flags are restored after body.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    auto result = body();
    ::fcntl(fd, F_SETFL, flags);
    return result;
}

}  // namespace

StandardErrorPipe::StandardErrorPipe() {
    int ends[2] = {-1, -1};
    // O_CLOEXEC keeps the read end out of spawned programs; dup2 does not carry the flag onto
    // descriptor 2.
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    ::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(kSize));
    saved_ = ::dup(STDERR_FILENO);
    read_end_ = ends[0];
    // After the dup2, descriptor 2 holds the write end, so the pipe's own write descriptor is
    // closed whether or not the swap worked.
    ok_ = saved_ >= 0 && ::dup2(ends[1], STDERR_FILENO) == STDERR_FILENO;
    ::close(ends[1]);
}

StandardErrorPipe::~StandardErrorPipe() {
    if (saved_ >= 0) {
        ::dup2(static_cast<int>(saved_), STDERR_FILENO);
        ::close(static_cast<int>(saved_));
    }
    if (read_end_ >= 0) ::close(static_cast<int>(read_end_));
}

std::size_t StandardErrorPipe::fill() {
    // Descriptor 2 shares the write end's description: blocking again when done.
    return without_waiting(STDERR_FILENO, [] {
        std::size_t total = 0;
        const char block[4096] = {};
        // Each size is written until the pipe refuses it, then halved (4096, 2048, ... 1), so the
        // last few free bytes are taken too.
        for (std::size_t size = sizeof block; size > 0; size /= 2) {
            ssize_t written = 0;
            while ((written = ::write(STDERR_FILENO, block, size)) > 0)
                total += static_cast<std::size_t>(written);
        }
        return total;
    });
}

std::string StandardErrorPipe::drain(std::size_t most) {
    const int fd = static_cast<int>(read_end_);
    return without_waiting(fd, [fd, most] {
        std::string content;
        char block[4096];
        ssize_t got = 0;
        while (content.size() < most) {
            // Reads are capped at what remains of most; EINTR retries, while an empty pipe
            // (EAGAIN) or end of stream stops.
            got = ::read(fd, block, std::min(sizeof block, most - content.size()));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            content.append(block, static_cast<std::size_t>(got));
        }
        return content;
    });
}

}  // namespace testing_support
