#include "platform/log_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/folders.h"
#include "tests/windows/temp_file.h"

// What the Windows log files add to the portable behaviour: the sharing
// with other openers and the system's own error numbers.
namespace {

namespace fs = std::filesystem;

class LogFileWindows : public testing::Test {
protected:
    // Another process's open, held while the log is written.
    HANDLE open_other(DWORD access, DWORD share) const {
        return ::CreateFileW(file_.path().c_str(), access, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    }

    windows_testing::TempFile file_{"zp-log-", ".log"};
};

TEST_F(LogFileWindows, AppendsAndReplacesWhileAnotherOpenerReadsWritesAndDeletes) {
    const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE other = open_other(GENERIC_READ | GENERIC_WRITE, share_all);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << ::GetLastError();
    ASSERT_TRUE(platform::append_to_log_file(file_.path(), "[1] first\n").ok());
    ASSERT_TRUE(platform::append_to_log_file(file_.path(), "[2] second\n").ok());
    EXPECT_EQ(file_.contents(), "[1] first\n[2] second\n");
    const auto replaced = platform::replace_log_file(file_.path(), "crash");
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(file_.contents(), "crash");
    ::CloseHandle(other);
}

TEST_F(LogFileWindows, TheLogMayBeDeletedRightAfterAWrite) {
    // The start of a run removes the old log: no handle of ours stays open.
    ASSERT_TRUE(platform::append_to_log_file(file_.path(), "kept\n").ok());
    EXPECT_TRUE(::DeleteFileW(file_.path().c_str())) << ::GetLastError();
}

TEST_F(LogFileWindows, AnOpenerThatSharesNothingGivesTheSystemErrorText) {
    const HANDLE other = open_other(GENERIC_READ, 0);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << ::GetLastError();
    for (const auto& result :
         {platform::append_to_log_file(file_.path(), "x"), platform::replace_log_file(file_.path(), "x")}) {
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().ends_with(" (os error 32)")) << result.error();  // sharing violation
    }
    ::CloseHandle(other);
}

TEST_F(LogFileWindows, AMissingFolderGivesTheSystemErrorText) {
    const fs::path nowhere = platform::temp_dir() / "zp-no-such-folder" / "debug.log";
    for (const auto& result :
         {platform::append_to_log_file(nowhere, "x"), platform::replace_log_file(nowhere, "x")}) {
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().ends_with(" (os error 3)")) << result.error();  // path not found
    }
}

// The turn-over renames the log while others hold it: those that share
// delete (as the client's own writers do) let it go, and go on reading the
// moved file; one that does not holds it back until it lets go, and the next
// multiple of the limit moves it then.
class LogTurnOverWindows : public LogFileWindows {
protected:
    platform::LogFileMoved append(std::string_view text) {
        const auto moved = platform::append_to_log_file(file_.path(), text, {100, older_.path()});
        EXPECT_TRUE(moved.ok()) << moved.error();
        return moved.ok() ? *moved : platform::LogFileMoved::No;
    }

    // The log's name with ".1" after it.
    windows_testing::TempFile older_{"zp-log-", ".log.1"};
};

TEST_F(LogTurnOverWindows, AnOpenerThatSharesDeleteLetsTheLogMoveAndReadsOnInTheMovedFile) {
    const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    ASSERT_EQ(append(std::string(60, 'a')), platform::LogFileMoved::No);
    const HANDLE other = open_other(GENERIC_READ, share_all);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << ::GetLastError();

    EXPECT_EQ(append(std::string(60, 'b')), platform::LogFileMoved::Yes);
    EXPECT_EQ(older_.contents(), std::string(60, 'a') + std::string(60, 'b'));
    char read[200] = {};
    DWORD size = 0;
    EXPECT_TRUE(::ReadFile(other, read, sizeof read, &size, nullptr)) << ::GetLastError();
    EXPECT_EQ(size, 120u);
    ::CloseHandle(other);
    // The next text starts the new file.
    EXPECT_EQ(append("c"), platform::LogFileMoved::No);
    EXPECT_EQ(file_.contents(), "c");
}

TEST_F(LogTurnOverWindows, AnOpenerThatDoesNotShareDeleteHoldsTheLogBackUntilItLetsGo) {
    ASSERT_EQ(append(std::string(60, 'a')), platform::LogFileMoved::No);
    const HANDLE other = open_other(GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << ::GetLastError();
    EXPECT_EQ(append(std::string(60, 'b')), platform::LogFileMoved::No);
    ::CloseHandle(other);
    EXPECT_EQ(append(std::string(60, 'c')), platform::LogFileMoved::No);  // 180: below the next multiple

    EXPECT_EQ(append(std::string(60, 'd')), platform::LogFileMoved::Yes);
    EXPECT_EQ(older_.contents(),
              std::string(60, 'a') + std::string(60, 'b') + std::string(60, 'c') + std::string(60, 'd'));
    EXPECT_FALSE(fs::exists(file_.path()));
}

}  // namespace
