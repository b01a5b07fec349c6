#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <gtest/gtest.h>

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

}  // namespace
