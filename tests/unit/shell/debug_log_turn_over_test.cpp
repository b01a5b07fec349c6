// The debug log past its limit, with small limits: the file of its earlier
// lines, the first line of the new file, and no line lost or doubled when
// threads cross the limit together.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/logs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The messages of a log file in order; every line must carry a time stamp.
std::vector<std::string> messages_of(const fs::path& path) {
    std::vector<std::string> messages;
    std::istringstream log(read_file(path));
    for (std::string line; std::getline(log, line);) {
        const std::size_t end = line.find("] ");
        const bool stamped = line.starts_with("[") && end != std::string::npos && end > 1 &&
                             line.find_first_not_of("0123456789", 1) == end;
        EXPECT_TRUE(stamped) << "not a debug-log line: " << line;
        if (stamped) messages.push_back(line.substr(end + 2));
    }
    return messages;
}

std::string pointer_message() {
    const std::u8string older = shell::older_debug_log_path().u8string();
    return "debug log continued: earlier lines are in " + std::string(older.begin(), older.end());
}

// "m{index}:" padded with dots to size characters.
std::string numbered_message(int index, std::size_t size) {
    std::string message = "m" + std::to_string(index) + ":";
    if (message.size() < size) message.append(size - message.size(), '.');
    return message;
}

int index_of(const std::string& message) {
    return message.starts_with("m") ? std::stoi(message.substr(1)) : -1;
}

class DebugLogTurnOver : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv tmpdir{testing_support::temp_folder_variable(), dir.path()};
};

struct TurnOverCase {
    const char* name;
    std::uint64_t limit;
    std::size_t message_size;
    int lines;
    // Whether the older file comes from a turn-over of a file that began with
    // the pointer line itself.
    bool older_starts_with_pointer;
};

void PrintTo(const TurnOverCase& c, std::ostream* out) {
    *out << c.name;
}

class DebugLogTurnOverCases : public DebugLogTurnOver, public ::testing::WithParamInterface<TurnOverCase> {};

const TurnOverCase kTurnOverCases[] = {
    // About 37-byte lines: one turn-over, somewhere past line 26.
    {"OnceWithinTwiceTheLimit", 1000, 20, 40, false},
    // The new file fills and turns over too, with its pointer line.
    {"AgainInTheNewFile", 1000, 20, 80, true},
    // Every line passes the limit alone: each one moves the file it ends.
    {"LinesLongerThanTheLimit", 200, 400, 5, true},
};

// The log ends in the new file: the pointer line, then the latest lines. The
// older file holds the lines just before them, up to and with the one that
// took it past the limit: not one line more or less.
TEST_P(DebugLogTurnOverCases, TheLineThatPassesTheLimitMovesTheLogAndANewOneSaysWhere) {
    const TurnOverCase& row = GetParam();
    for (int index = 0; index < row.lines; ++index)
        shell::debug_log(numbered_message(index, row.message_size), row.limit);

    const std::vector<std::string> current = messages_of(shell::debug_log_path());
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(current.front(), pointer_message());
    const int first_current = row.lines - static_cast<int>(current.size() - 1);
    for (std::size_t at = 1; at < current.size(); ++at)
        EXPECT_EQ(index_of(current[at]), first_current + static_cast<int>(at) - 1) << current[at];

    const std::vector<std::string> older = messages_of(shell::older_debug_log_path());
    const std::size_t first_line = row.older_starts_with_pointer ? 1 : 0;
    ASSERT_GT(older.size(), first_line);
    if (row.older_starts_with_pointer) {
        EXPECT_EQ(older.front(), pointer_message());
    }
    for (std::size_t at = first_line; at < older.size(); ++at) {
        EXPECT_EQ(index_of(older[at]), first_current - static_cast<int>(older.size() - at)) << older[at];
    }

    const std::string older_text = read_file(shell::older_debug_log_path());
    const std::size_t last_line = older_text.rfind('\n', older_text.size() - 2) + 1;
    EXPECT_GT(older_text.size(), row.limit);
    EXPECT_LE(last_line, row.limit) << "the file went on past the limit before it moved";
}

INSTANTIATE_TEST_SUITE_P(Cases, DebugLogTurnOverCases, ::testing::ValuesIn(kTurnOverCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Threads that write at once, across the limit: one turn-over, and every
// line once in the older file or the new one, each thread's in its order.
TEST_F(DebugLogTurnOver, ThreadsThatCrossTheLimitTogetherTurnItOverOnceAndLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    // About 41-byte lines, 49 KB in all: past the limit once, not twice.
    constexpr std::uint64_t kLimit = 32 * 1024;
    for (int round = 0; round < 3; ++round) {
        TempDir round_dir;
        ScopedEnv round_tmpdir{testing_support::temp_folder_variable(), round_dir.path()};
        std::vector<std::thread> writers;
        for (int writer = 0; writer < kThreads; ++writer) {
            writers.emplace_back([writer] {
                for (int index = 0; index < kLines; ++index) {
                    shell::debug_log(numbered_message(writer * kLines + index, 24), kLimit);
                }
            });
        }
        for (auto& writer : writers) writer.join();

        std::vector<std::string> lines = messages_of(shell::older_debug_log_path());
        const std::size_t older_lines = lines.size();
        const std::vector<std::string> current = messages_of(shell::debug_log_path());
        lines.insert(lines.end(), current.begin(), current.end());
        EXPECT_GT(read_file(shell::older_debug_log_path()).size(), kLimit);

        int pointers = 0;
        std::vector<int> next(kThreads, 0);
        for (std::size_t at = 0; at < lines.size(); ++at) {
            if (lines[at] == pointer_message()) {
                ++pointers;
                EXPECT_GE(at, older_lines) << "a pointer line in the older file: two turn-overs";
                continue;
            }
            const int index = index_of(lines[at]);
            ASSERT_GE(index, 0) << lines[at];
            const int writer = index / kLines;
            EXPECT_EQ(index % kLines, next[writer]) << "round " << round << ", writer " << writer;
            next[writer] = index % kLines + 1;
        }
        EXPECT_EQ(pointers, 1) << "round " << round;
        for (int writer = 0; writer < kThreads; ++writer)
            EXPECT_EQ(next[writer], kLines) << "writer " << writer;
    }
}

// The start of a run removes the older file with the log: the two then hold
// this run's lines only.
TEST_F(DebugLogTurnOver, TheStartRemovesTheOlderFileWithTheLog) {
    shell::debug_log(numbered_message(0, 300), 100);
    shell::debug_log(numbered_message(1, 10), 100);
    ASSERT_EQ(shell::older_debug_log_path(), dir.path() / "zelpo-parvel-debug.log.1");
    ASSERT_TRUE(fs::exists(shell::older_debug_log_path()));
    ASSERT_TRUE(fs::exists(shell::debug_log_path()));

    shell::remove_debug_logs();

    EXPECT_FALSE(fs::exists(shell::older_debug_log_path()));
    EXPECT_FALSE(fs::exists(shell::debug_log_path()));
}

}  // namespace
