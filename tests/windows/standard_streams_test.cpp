#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/windows/temp_file.h"

namespace {

// Points the run-time's descriptor 2 elsewhere for one test and puts the
// real one back afterwards.
class StandardError : public testing::Test {
protected:
    void SetUp() override { saved_ = ::_dup(2); }
    void TearDown() override {
        if (saved_ >= 0) {
            ::_dup2(saved_, 2);
            ::_close(saved_);
        }
    }

    int saved_ = -1;
    windows_testing::TempFile file_{"zp-stderr-", ".txt"};
};

TEST_F(StandardError, TextReachesTheStreamUnchangedEvenInTextMode) {
    const int file =
        ::_wopen(file_.path().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, _S_IREAD | _S_IWRITE);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::_dup2(file, 2), 0);
    ::_close(file);
    const auto written = platform::write_standard_error("first line\nsecond line\n");
    ::_close(2);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(file_.contents(), "first line\nsecond line\n");
}

TEST_F(StandardError, AClosedStreamIsAnErrorAndOpeningTheMissingStreamsMendsIt) {
    ::_close(2);
    const auto closed = platform::write_standard_error("lost");
    ASSERT_FALSE(closed.ok());
    EXPECT_TRUE(closed.error().ends_with(" (os error 6)")) << closed.error();  // invalid handle

    platform::open_missing_standard_streams();
    const auto mended = platform::write_standard_error("to NUL");
    EXPECT_TRUE(mended.ok()) << mended.error();
}

// A reader that waits in ReadFile for more: the pipe then reports no room
// left (the waiting read counts against its quota) although a write goes
// straight to the reader. Each line is written while the reader waits for it;
// every one must arrive.
TEST_F(StandardError, AReaderThatWaitsForMoreGetsEveryLine) {
    using namespace std::chrono_literals;
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(::CreatePipe(&read, &write, nullptr, 4096)) << ::GetLastError();
    const int pipe = ::_open_osfhandle(reinterpret_cast<intptr_t>(write), _O_WRONLY | _O_BINARY);
    ASSERT_GE(pipe, 0);
    ASSERT_EQ(::_dup2(pipe, 2), 0);
    ::_close(pipe);

    constexpr int kLines = 50;
    const std::string line = "[1700000000000] heartbeat\n\n";
    std::atomic<std::size_t> received{0};
    std::string got;
    std::thread reader([&] {
        char block[65536];
        DWORD size = 0;
        while (got.size() < kLines * line.size() && ::ReadFile(read, block, sizeof block, &size, nullptr) &&
               size > 0) {
            got.append(block, size);
            received = got.size();
        }
    });
    for (int index = 0; index < kLines; ++index) {
        const auto written = platform::write_standard_error(line);
        EXPECT_TRUE(written.ok()) << "line " << index << ": " << written.error();
        // A ceiling for the reader to take the line (and wait for the next).
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (received < (index + 1) * line.size() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        if (received < (index + 1) * line.size()) {
            ADD_FAILURE() << "line " << index << " never reached the reader";
            break;
        }
    }
    ::_close(2);  // the reader's ReadFile ends once no writer is left
    reader.join();
    ::CloseHandle(read);
    EXPECT_EQ(got.size(), kLines * line.size());
}

}  // namespace
