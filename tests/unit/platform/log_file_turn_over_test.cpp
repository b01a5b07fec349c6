// A log file that moves aside past its limit. Portable: runs in the Linux
// build and under wine in the Windows build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/log_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::LogFileMoved;
using testing_support::read_file;
using testing_support::TempDir;

class LogTurnOver : public testing::Test {
protected:
    LogFileMoved append(const std::string& text, std::uint64_t limit) {
        const auto moved = platform::append_to_log_file(path, text, {limit, older});
        EXPECT_TRUE(moved.ok()) << moved.error();
        return moved.ok() ? *moved : LogFileMoved::No;
    }

    TempDir dir;
    fs::path path = dir.path() / "test.log";
    fs::path older = dir.path() / "test.log.1";
};

struct MoveCase {
    const char* name;
    std::uint64_t limit;
    std::vector<std::size_t> sizes;
    // The text that moves the file with it (-1: none does).
    int moving;
};

void PrintTo(const MoveCase& c, std::ostream* out) {
    *out << c.name;
}

class LogTurnOverCases : public LogTurnOver, public testing::WithParamInterface<MoveCase> {};

const MoveCase kMoveCases[] = {
    {"ExactlyTheLimitStays", 100, {40, 60, 1}, 2},
    {"TheTextThatEndsPastTheLimit", 100, {30, 30, 30, 30, 30}, 3},
    {"AFirstTextLongerThanTheLimit", 100, {250, 10}, 0},
    {"NoLimit", 0, {4096, 4096}, -1},
};

// The file moves with the text that takes it past the limit, and only then;
// the next text starts a new file.
TEST_P(LogTurnOverCases, TheFileMovesWithTheTextThatTakesItPastTheLimit) {
    const MoveCase& row = GetParam();
    std::string moved_text;
    std::string kept_text;
    for (std::size_t index = 0; index < row.sizes.size(); ++index) {
        const std::string text(row.sizes[index], static_cast<char>('a' + index));
        const bool moves = static_cast<int>(index) == row.moving;
        EXPECT_EQ(append(text, row.limit), moves ? LogFileMoved::Yes : LogFileMoved::No) << "text " << index;
        (static_cast<int>(index) <= row.moving ? moved_text : kept_text) += text;
    }
    if (row.moving < 0) {
        EXPECT_FALSE(fs::exists(older));
    } else {
        EXPECT_EQ(read_file(older), moved_text);
    }
    EXPECT_EQ(fs::exists(path), !kept_text.empty());
    if (!kept_text.empty()) {
        EXPECT_EQ(read_file(path), kept_text);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LogTurnOverCases, testing::ValuesIn(kMoveCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(LogTurnOver, TheMoveReplacesAnOlderFile) {
    ASSERT_TRUE(platform::append_to_log_file(older, "from before\n").ok());
    EXPECT_EQ(append(std::string(150, 'x'), 100), LogFileMoved::Yes);
    EXPECT_EQ(read_file(older), std::string(150, 'x'));
}

// A move that fails leaves the file in place; the text that takes it past the
// next multiple of the limit moves it, with everything written so far.
TEST_F(LogTurnOver, AFailedMoveIsTriedAgainAtTheNextMultipleOfTheLimit) {
    // A folder with a file in it where the older file should go: no rename
    // replaces that.
    ASSERT_TRUE(platform::append_to_log_file(path, "").ok());
    fs::create_directories(older);
    ASSERT_TRUE(platform::append_to_log_file(older / "held", "x").ok());

    std::string written;
    // Ten-byte texts: the eleventh passes 100, the twenty-first 200.
    for (int index = 0; index < 20; ++index) {
        const std::string text = std::string(9, static_cast<char>('a' + index)) + "\n";
        EXPECT_EQ(append(text, 100), LogFileMoved::No) << "text " << index;
        written += text;
        if (index == 15) fs::remove_all(older);
    }
    EXPECT_EQ(read_file(path), written);

    EXPECT_EQ(append("012345678\n", 100), LogFileMoved::Yes);
    EXPECT_EQ(read_file(older), written + "012345678\n");
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
