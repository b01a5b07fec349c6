/*
 * Checks the shell's log helpers in two groups: pure formatting (the crash-log text, the debug-log
 * line, the system line and the millisecond clock), which needs no set-up, and then the files
 * themselves: appending to the debug log, its echo on standard error, and the crash log. The file
 * tests use a fixture that points the temporary-folder variable at a fresh directory. Each test
 * therefore starts with no log files, and nothing carries over between tests.
 */
#include "shell/logs.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The location appears twice. First it is written plainly after "panicked at", followed by a colon
// only because a message line comes next. Then it is written quoted inside Some(...).
TEST(CrashLogText, CarriesMessageAndLocationInBothForms) {
    const std::string message = "something broke";
    EXPECT_EQ(shell::crash_log_text(&message, {"/work/src/lib.cpp", 42, 7}),
              "panic: panicked at /work/src/lib.cpp:42:7:\nsomething broke\n"
              "location: Some(\"/work/src/lib.cpp:42:7\")\n");
}

// With a null message, the header ends without the trailing colon and there is no message line in
// between.
TEST(CrashLogText, WithoutMessageHasNoMessageLine) {
    EXPECT_EQ(shell::crash_log_text(nullptr, {"a.cpp", 1, 2}),
              "panic: panicked at a.cpp:1:2\nlocation: Some(\"a.cpp:1:2\")\n");
}

// Only the quoted form escapes backslashes. So C:\src becomes C:\\src in the location line, while
// the header keeps single backslashes.
TEST(CrashLogText, BackslashesShowSingleFirstAndDoubledInTheDebugForm) {
    const std::string message = "boom";
    const std::string text = shell::crash_log_text(&message, {"C:\\src\\lib.cpp", 3, 9});
    EXPECT_EQ(text,
              "panic: panicked at C:\\src\\lib.cpp:3:9:\nboom\n"
              "location: Some(\"C:\\\\src\\\\lib.cpp:3:9\")\n");
}

// The message is written as given, including any line breaks it contains. Only the bracketed stamp
// in front and one newline at the end are added.
TEST(DebugLogLine, FormatsMillisAndMessageUnchanged) {
    EXPECT_EQ(shell::debug_log_line(1700000000123, "hello"), "[1700000000123] hello\n");
    EXPECT_EQ(shell::debug_log_line(0, "two\nlines"), "[0] two\nlines\n");
}

TEST(SystemLine, NamesTheSystemOfThisBuild) {
#if defined(_WIN32)
    EXPECT_EQ(shell::system_line(), "os = windows, arch = x86_64");
#elif defined(__x86_64__)
    EXPECT_EQ(shell::system_line(), "os = linux, arch = x86_64");
#else
    GTEST_SKIP() << "no expected line for this processor";
#endif
}

// A time 24 hours before the epoch clamps to 0 instead of going negative. A time 1500 ms after the
// epoch gives 1500.
TEST(DebugLogLine, ClockBeforeEpochGivesZero) {
    const auto before = std::chrono::system_clock::time_point(std::chrono::hours(-24));
    EXPECT_EQ(shell::unix_millis(before), 0u);
    const auto after = std::chrono::system_clock::time_point(std::chrono::milliseconds(1500));
    EXPECT_EQ(shell::unix_millis(after), 1500u);
}

class DebugLogFile : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv tmpdir{testing_support::temp_folder_variable(), dir.path()};
};

// The expected "\n[" after the second message shows two things: its embedded break is kept, and
// the next entry still starts on a line of its own. Each call appends one whole entry in call
// order, and the file opens with a stamp.
TEST_F(DebugLogFile, AppendsWholeLinesToTheTemporaryFolder) {
    ASSERT_EQ(shell::debug_log_path(), dir.path() / "zelpo-parvel-debug.log");
    shell::debug_log("first");
    shell::debug_log("second\nwith a break");
    shell::debug_log("third");
    const std::string content = read_file(shell::debug_log_path());
    const std::size_t first = content.find("] first\n");
    const std::size_t second = content.find("] second\nwith a break\n[");
    const std::size_t third = content.find("] third\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(content.front(), '[');
}

// The standard-error echo is the same entry followed by one empty line, so it ends in two
// newlines.
TEST_F(DebugLogFile, EchoesEachLineFollowedByAnEmptyLineOnStderr) {
    ::testing::internal::CaptureStderr();
    shell::debug_log("echoed");
    const std::string echoed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(echoed.starts_with("["));
    EXPECT_TRUE(echoed.ends_with("] echoed\n\n"));
}

// The second write replaces the file, even though its text is shorter than the first. No tail of
// the longer first failure may remain.
TEST_F(DebugLogFile, CrashLogIsReplacedWhole) {
    const std::string first = "first failure with a long message";
    const std::string second = "second";
    shell::write_crash_log(core::PanicInfo{&first, std::source_location::current()});
    shell::write_crash_log(core::PanicInfo{&second, std::source_location::current()});
    const std::string content = read_file(dir.path() / "zelpo-parvel-crash.log");
    EXPECT_EQ(content.find("first failure"), std::string::npos);
    EXPECT_NE(content.find(":\nsecond\nlocation: Some(\""), std::string::npos);
}

}  // namespace
