#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/descriptor_linux.h"
#include "platform/os_error.h"
#include "platform/standard_streams.h"

namespace platform {
namespace {

// Retries a call that a signal interrupted before it wrote anything.
template <typename Call>
ssize_t retry_write(Call call) {
    ssize_t written = 0;
    do {
        written = call();
    } while (written < 0 && errno == EINTR);
    return written;
}

// One write to a pipe or terminal that returns at once: the bytes it took,
// or -1 with errno (EAGAIN: no room).
//
// Never O_NONBLOCK on descriptor 2 itself: the flag belongs to the open file
// description, which the descriptor shares with every process that holds the
// same stream: the web view's own processes, which inherit it and print
// their warnings there, the shell that started the client, and on a
// terminal often descriptors 0 and 1 as well. Set there, their writes and
// reads would start failing with EAGAIN. So the non-blocking write is this
// call's alone:
// - RWF_NOWAIT makes one write non-blocking (pipes since Linux 6.4);
// - elsewhere (older kernels, named FIFOs, terminals) the stream is opened
//   anew through /proc/self/fd: the same pipe or terminal, but an open file
//   description of this call's own, which may be non-blocking.
// Where neither works (no /proc, a pipe of another user), nothing is echoed.
ssize_t write_without_waiting(int fd, std::string_view bytes) {
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    const ssize_t written = retry_write([&] { return ::pwritev2(fd, &part, 1, -1, RWF_NOWAIT); });
    if (written >= 0 || (errno != EOPNOTSUPP && errno != ENOSYS)) return written;
    FileDescriptor own(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                              O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!own.valid()) return -1;
    return retry_write([&] { return ::write(own.get(), bytes.data(), bytes.size()); });
}

// Whether a pipe takes `size` bytes whole or not at all. Writes of up to
// PIPE_BUF bytes are whole by the pipe's own rule. A longer one is cut where
// the pipe fills, so it goes only into an empty pipe that holds it all; it
// can then still be cut only by another writer of the same pipe in the same
// instant.
bool pipe_takes_whole(int fd, std::size_t size) {
    if (size <= PIPE_BUF) return true;
    int queued = -1;
    const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    return ::ioctl(fd, FIONREAD, &queued) == 0 && queued == 0 && capacity > 0 &&
           size <= static_cast<std::size_t>(capacity);
}

}  // namespace

void open_missing_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Inherited by child processes too, which expect the three streams.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // The lowest free number is fd, as the lower ones are open by now.
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

core::Result<void> write_standard_error(std::string_view text) {
    struct stat stream {};
    if (::fstat(STDERR_FILENO, &stream) != 0) return core::make_error(last_system_error_text());
    const bool pipe = S_ISFIFO(stream.st_mode);
    const bool socket = S_ISSOCK(stream.st_mode);
    // A file takes what it is given without waiting for anyone to read it.
    if (!pipe && !socket && !S_ISCHR(stream.st_mode)) return write_all(STDERR_FILENO, text);
    if (pipe && !pipe_takes_whole(STDERR_FILENO, text.size()))
        return core::make_error(system_error_text(EAGAIN));
    // A stream socket (the journal's, under a service manager) and a
    // terminal have no PIPE_BUF: near full they may take part of a text.
    const ssize_t written = socket ? retry_write([&] {
        return ::send(STDERR_FILENO, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    })
                                   : write_without_waiting(STDERR_FILENO, text);
    if (written < 0) return core::make_error(last_system_error_text());
    if (static_cast<std::size_t>(written) < text.size()) {
        return core::make_error("standard error took " + std::to_string(written) + " of " +
                                std::to_string(text.size()) + " bytes at once");
    }
    return core::success();
}

void ignore_broken_pipe_signal() {
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace platform
