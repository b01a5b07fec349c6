// The process entry's standard streams: closed ones are taken by /dev/null,
// a stream whose reader has gone fails a write instead of ending the
// process, and a write to a stream that nobody reads returns at once. Each
// case runs in a child process, whose streams it may change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "platform/standard_streams.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Runs body in a child; its exit code says which check failed (0: none).
// A signal that ends the child is reported as such, and so is a child that
// is still running after the ceiling (it is then killed).
std::string run_in_child(const std::function<int()>& body, std::chrono::seconds ceiling = 60s) {
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) _exit(body());
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + ceiling;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return "still running after " + std::to_string(ceiling.count()) + " s";
    }
    if (ended != child) return "waitpid failed";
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

// The two ends of a stream: the one that becomes standard error, and the
// one that a reader would read (nobody does).
struct Stream {
    int write = -1;
    int read = -1;
};

Stream anonymous_pipe() {
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0) return {};
    return {ends[1], ends[0]};
}

// Its name goes with the folder; the open ends keep the pipe.
Stream named_pipe() {
    const testing_support::TempDir dir;
    const std::string path = (dir.path() / "fifo").string();
    if (mkfifo(path.c_str(), 0600) != 0) return {};
    const int read = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    return {open(path.c_str(), O_WRONLY), read};
}

// A terminal whose output nobody reads (a stopped terminal window, say); raw,
// so that what arrives is what was written.
Stream terminal() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
    const int slave = open(ptsname(master), O_WRONLY | O_NOCTTY);
    termios mode{};
    if (slave < 0 || tcgetattr(slave, &mode) != 0) return {};
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    return {slave, master};
}

Stream stream_socket() {
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return {};
    return {ends[0], ends[1]};
}

struct StreamCase {
    const char* name;
    Stream (*open)();
};

void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.name;
}

const StreamCase kStreams[] = {
    {"AnonymousPipe", anonymous_pipe},
    {"NamedPipe", named_pipe},
    {"Terminal", terminal},
    {"StreamSocket", stream_socket},
};

bool blocking(int fd) {
    return (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0;
}

// Writes into fd until it takes no more, with O_NONBLOCK for the filling only.
void fill(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const char block[512] = {};
    for (std::size_t size = sizeof block; size > 0; size /= 2) {
        while (write(fd, block, size) > 0) {
        }
    }
    fcntl(fd, F_SETFL, flags);
}

// What the reader's end holds, read without waiting.
std::string drain(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string content;
    char block[4096];
    ssize_t got = 0;
    while ((got = read(fd, block, sizeof block)) > 0) content.append(block, static_cast<std::size_t>(got));
    return content;
}

class StandardErrorStream : public testing::TestWithParam<StreamCase> {};

// Every write fails at once, and the stream is still blocking for the
// others who hold it: its flags are not ours to change.
TEST_P(StandardErrorStream, AWriteToAFullStreamReturnsAtOnceAndLeavesItsModeAlone) {
    const auto open_stream = GetParam().open;
    const std::string failure = run_in_child([open_stream] {
        const Stream stream = open_stream();
        if (stream.write < 0 || stream.read < 0) return 1;
        fill(stream.write);
        if (dup2(stream.write, STDERR_FILENO) < 0) return 2;
        for (int line = 0; line < 1000; ++line) {
            if (platform::write_standard_error("[1700000000000] heartbeat #1\n\n").ok()) return 3;
        }
        if (!blocking(STDERR_FILENO) || !blocking(stream.write)) return 4;
        return 0;
    });
    EXPECT_EQ(failure, "");
}

TEST_P(StandardErrorStream, AStreamWithRoomGetsTheWholeText) {
    const auto open_stream = GetParam().open;
    const std::string failure = run_in_child([open_stream] {
        const Stream stream = open_stream();
        if (stream.write < 0 || stream.read < 0) return 1;
        if (dup2(stream.write, STDERR_FILENO) < 0) return 2;
        const std::string text = "[1700000000000] heartbeat #1\n\n";
        if (!platform::write_standard_error(text).ok()) return 3;
        return drain(stream.read) == text ? 0 : 4;
    });
    EXPECT_EQ(failure, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, StandardErrorStream, testing::ValuesIn(kStreams),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
