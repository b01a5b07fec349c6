/*
 * Tests platform::AppendFile on a per-process log file in the temp folder. Opening the file
 * creates it or keeps what is already there. Every write lands at the current end, even with
 * several handles open. Others may read and delete the file while it is open, and a missing folder
 * fails with the system's error text. TearDown removes the file and ignores any error.
 */
#include "platform/append_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/folders.h"

namespace {

namespace fs = std::filesystem;

class AppendFileTest : public testing::Test {
protected:
    void TearDown() override {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }

    std::string contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Opens the fixture's path and records a failure with its error text if the open did not
    // succeed. The returned object decides when the file closes, so a temporary such as
    // open().write_all(...) closes it at the end of that statement.
    platform::AppendFile open() const {
        auto file = platform::AppendFile::open(path_);
        EXPECT_TRUE(file.ok()) << file.error();
        return std::move(file).value();
    }

    // The process id in the name keeps test runs in separate processes from sharing one file.
    fs::path path_ = platform::temp_dir() / ("zp-append-" + std::to_string(::GetCurrentProcessId()) + ".log");
};

TEST_F(AppendFileTest, CreatesThenAppendsWithoutTruncating) {
    ASSERT_TRUE(open().write_all("[1] first\n").ok());
    ASSERT_TRUE(open().write_all("[2] second\n").ok());
    EXPECT_EQ(contents(), "[1] first\n[2] second\n");
}

// Two handles write in turn. The b1 line between a1 and a2 shows that each write goes to the
// file's current end, not to a position each handle tracks itself.
TEST_F(AppendFileTest, EveryWriteLandsAtTheEndWhateverOthersWrote) {
    const platform::AppendFile a = open();
    const platform::AppendFile b = open();
    ASSERT_TRUE(a.write_all("a1\n").ok());
    ASSERT_TRUE(b.write_all("b1\n").ok());
    ASSERT_TRUE(a.write_all("a2\n").ok());
    EXPECT_EQ(contents(), "a1\nb1\na2\n");
}

TEST_F(AppendFileTest, OthersMayReadAndDeleteWhileItIsOpen) {
    const platform::AppendFile file = open();
    ASSERT_TRUE(file.write_all("kept\n").ok());
    EXPECT_EQ(contents(), "kept\n");
    // The start of a run removes the old log, which another instance may hold open.
    EXPECT_TRUE(::DeleteFileW(path_.c_str())) << ::GetLastError();
}

TEST_F(AppendFileTest, MissingFolderFailsWithTheSystemErrorText) {
    // TearDown then tries to remove this path; that removal fails and the error is ignored.
    path_ = platform::temp_dir() / "zp-no-such-folder" / "debug.log";
    const auto file = platform::AppendFile::open(path_);
    ASSERT_FALSE(file.ok());
    EXPECT_TRUE(file.error().ends_with(" (os error 3)")) << file.error();  // path not found
}

}  // namespace
