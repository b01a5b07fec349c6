// The debug log's echo on a standard error that is a pipe nobody reads, in
// place of this process's own: debug_log returns all the same, the log keeps
// every line, and what the pipe takes is whole lines.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "shell/logs.h"
#include "tests/support/standard_error_pipe.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::StandardErrorPipe;
using testing_support::TempDir;

// A slow machine's ceiling for a few thousand lines, which take milliseconds.
constexpr auto kCeiling = 60s;

enum class Echoed { Nothing, SomeLines, Everything };

struct EchoCase {
    const char* name;
    // Whether the pipe is filled first, and how many bytes are then read
    // back out of it to make room.
    bool filled;
    std::size_t room;
    std::size_t message_size;
    int lines;
    Echoed echoed;
};

void PrintTo(const EchoCase& c, std::ostream* out) {
    *out << c.name;
}

const EchoCase kEchoCases[] = {
    {"FullPipe", true, 0, 20, 2000, Echoed::Nothing},
    // Room for a hundred-odd lines of the two thousand.
    {"RoomForSomeLines", true, 4096, 20, 2000, Echoed::SomeLines},
    // Lines longer than a pipe keeps whole by itself (PIPE_BUF), with room
    // for part of one: none is cut.
    {"LongLinesWithRoomForPartOfOne", true, 8192, 10000, 3, Echoed::Nothing},
    {"LongLineIntoAnEmptyPipe", false, 0, 10000, 1, Echoed::Everything},
    {"EmptyPipe", false, 0, 20, 100, Echoed::Everything},
};

std::string message(int index, std::size_t size) {
    std::string text = "line #" + std::to_string(index) + " ";
    if (text.size() < size) text.append(size - text.size(), '.');
    return text;
}

class DebugLogEcho : public ::testing::TestWithParam<EchoCase> {
protected:
    // Logs the case's lines on a thread of its own. When they take longer
    // than the ceiling (debug_log waits for the pipe), empties the pipe until
    // the thread is done, so that the test ends, and says so.
    bool log_returns_within_the_ceiling(const EchoCase& row) {
        auto logging = std::async(std::launch::async, [&row] {
            for (int index = 0; index < row.lines; ++index)
                shell::debug_log(message(index, row.message_size));
        });
        if (logging.wait_for(kCeiling) == std::future_status::ready) return true;
        while (logging.wait_for(10ms) != std::future_status::ready) (void)pipe.drain();
        return false;
    }

    TempDir dir;
    ScopedEnv tmpdir{testing_support::temp_folder_variable(), dir.path()};
    StandardErrorPipe pipe;
};

TEST_P(DebugLogEcho, ReturnsWithoutAReaderAndTheLogKeepsEveryLine) {
    const EchoCase& row = GetParam();
    ASSERT_TRUE(pipe.ok());
    std::size_t left_in_pipe = 0;
    if (row.filled) {
        left_in_pipe = pipe.fill();
        ASSERT_GT(left_in_pipe, row.room);
        ASSERT_EQ(pipe.drain(row.room).size(), row.room);
        left_in_pipe -= row.room;
    }

    ASSERT_TRUE(log_returns_within_the_ceiling(row)) << "debug_log waited for a reader of standard error";

    std::vector<std::string> logged;
    std::istringstream log(read_file(shell::debug_log_path()));
    for (std::string line; std::getline(log, line);) logged.push_back(line + "\n");
    ASSERT_EQ(logged.size(), static_cast<std::size_t>(row.lines));
    for (int index = 0; index < row.lines; ++index) {
        EXPECT_NE(logged[index].find("] " + message(index, row.message_size) + "\n"), std::string::npos)
            << logged[index];
    }

    // What the pipe took: the filling's rest, then whole echoed lines (each
    // with its empty line), in the log's order.
    const std::string taken = pipe.drain();
    ASSERT_GE(taken.size(), left_in_pipe);
    EXPECT_EQ(taken.find_first_not_of('\0'), taken.size() > left_in_pipe ? left_in_pipe : std::string::npos);
    std::size_t at = left_in_pipe;
    int echoed = 0;
    for (const std::string& line : logged) {
        if (taken.compare(at, line.size() + 1, line + "\n") != 0) continue;
        at += line.size() + 1;
        ++echoed;
    }
    EXPECT_EQ(at, taken.size()) << "not a whole echoed line: " << taken.substr(at, 80);
    switch (row.echoed) {
        case Echoed::Nothing:
            EXPECT_EQ(echoed, 0);
            break;
        case Echoed::SomeLines:
            EXPECT_GT(echoed, 0);
            EXPECT_LT(echoed, row.lines);
            break;
        case Echoed::Everything:
            EXPECT_EQ(echoed, row.lines);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DebugLogEcho, ::testing::ValuesIn(kEchoCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
