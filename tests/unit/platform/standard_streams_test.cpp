// The process entry's standard streams: closed ones are taken by /dev/null,
// and a stream whose reader has gone fails a write instead of ending the
// process. Each case runs in a child process, whose streams it may change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/standard_streams.h"

namespace {

// Runs body in a child; its exit code says which check failed (0: none).
// A signal that ends the child is reported as such.
std::string run_in_child(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) _exit(body());
    int status = 0;
    if (waitpid(child, &status, 0) != child) return "waitpid failed";
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return WEXITSTATUS(status) == 0 ? "" : "check " + std::to_string(WEXITSTATUS(status)) + " failed";
}

bool is_dev_null(int fd) {
    struct stat info {};
    struct stat null_info {};
    return fstat(fd, &info) == 0 && stat("/dev/null", &null_info) == 0 && S_ISCHR(info.st_mode) &&
           info.st_rdev == null_info.st_rdev;
}

TEST(StandardStreams, ClosedOnesAreTakenByDevNullAndOpenOnesKept) {
    const std::string failure = run_in_child([] {
        int pipe_ends[2] = {-1, -1};
        if (pipe(pipe_ends) != 0 || dup2(pipe_ends[1], STDOUT_FILENO) < 0) return 1;
        close(STDIN_FILENO);
        close(STDERR_FILENO);

        platform::open_missing_standard_streams();

        if (!is_dev_null(STDIN_FILENO) || !is_dev_null(STDERR_FILENO)) return 2;
        if ((fcntl(STDIN_FILENO, F_GETFL) & O_ACCMODE) != O_RDONLY) return 3;
        if ((fcntl(STDERR_FILENO, F_GETFL) & O_ACCMODE) != O_WRONLY) return 4;
        // Standard output is still the pipe.
        if (write(STDOUT_FILENO, "k", 1) != 1) return 5;
        char byte = 0;
        if (read(pipe_ends[0], &byte, 1) != 1 || byte != 'k') return 6;
        // What the process opens next no longer lands on a stream.
        const int next = open("/dev/null", O_RDONLY);
        return next > STDERR_FILENO ? 0 : 7;
    });
    EXPECT_EQ(failure, "");
}

TEST(StandardStreams, WriteToAStreamWithoutReaderFailsInsteadOfEndingTheProcess) {
    const std::string failure = run_in_child([] {
        int pipe_ends[2] = {-1, -1};
        if (pipe(pipe_ends) != 0 || dup2(pipe_ends[1], STDERR_FILENO) < 0) return 1;
        close(pipe_ends[0]);  // nobody reads

        platform::ignore_broken_pipe_signal();

        const bool failed = write(STDERR_FILENO, "line\n", 5) < 0 && errno == EPIPE;
        return failed ? 0 : 2;
    });
    EXPECT_EQ(failure, "");
}

}  // namespace
