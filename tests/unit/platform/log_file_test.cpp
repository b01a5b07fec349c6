#include "platform/log_file.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;

class LogFile : public testing::Test {
protected:
    TempDir dir;
    std::filesystem::path path = dir.path() / "test.log";
};

TEST_F(LogFile, AppendCreatesTheFileThenAddsAtItsEnd) {
    ASSERT_TRUE(platform::append_to_log_file(path, "one\n").ok());
    ASSERT_TRUE(platform::append_to_log_file(path, "two\n").ok());
    EXPECT_EQ(read_file(path), "one\ntwo\n");
}

TEST_F(LogFile, ReplaceCreatesTheFileThenKeepsOnlyTheLastText) {
    ASSERT_TRUE(platform::replace_log_file(path, "a longer first text").ok());
    ASSERT_TRUE(platform::replace_log_file(path, "short").ok());
    EXPECT_EQ(read_file(path), "short");
    // An append after a replacement continues the new text.
    ASSERT_TRUE(platform::append_to_log_file(path, "+").ok());
    EXPECT_EQ(read_file(path), "short+");
}

TEST_F(LogFile, AMissingFolderIsTheSystemErrorText) {
    const std::filesystem::path nowhere = dir.path() / "missing" / "test.log";
    for (const auto& result :
         {platform::append_to_log_file(nowhere, "x"), platform::replace_log_file(nowhere, "x")}) {
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().ends_with(" (os error 2)")) << result.error();
    }
}

// Lines written at once from several threads neither overwrite nor split
// each other: each append lands whole at the end of the file.
TEST_F(LogFile, ConcurrentAppendsKeepEveryLineWhole) {
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kThreads; ++writer) {
        writers.emplace_back([&, writer] {
            const std::string line = std::string(100, static_cast<char>('a' + writer)) + "\n";
            for (int index = 0; index < kLines; ++index) (void)platform::append_to_log_file(path, line);
        });
    }
    for (auto& writer : writers) writer.join();

    const std::string content = read_file(path);
    ASSERT_EQ(content.size(), std::size_t{kThreads * kLines * 101});
    int counts[kThreads] = {};
    for (std::size_t start = 0; start < content.size(); start += 101) {
        const char letter = content[start];
        ASSERT_GE(letter, 'a');
        ASSERT_LT(letter, 'a' + kThreads);
        ASSERT_EQ(content.substr(start, 101), std::string(100, letter) + "\n") << "at " << start;
        ++counts[letter - 'a'];
    }
    for (const int count : counts) EXPECT_EQ(count, kLines);
}

}  // namespace
