/*
 * Tests platform::write_all on C run-time file descriptors. It must write every byte unchanged,
 * even on a text-mode descriptor. An empty write must succeed, and a read-only or closed
 * descriptor must fail with the system's error text. The fixture opens a per-process file with
 * _wopen, and TearDown closes that descriptor if it is still open and removes the file.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/folders.h"

namespace {

namespace fs = std::filesystem;

class WriteAll : public testing::Test {
protected:
    void TearDown() override {
        if (fd_ >= 0) ::_close(fd_);
        std::error_code ignored;
        fs::remove(path_, ignored);
    }

    // Keeps the descriptor in fd_ so TearDown closes it even when an ASSERT ends the test early;
    // like _wopen, it returns -1 on failure.
    int open(int flags) {
        fd_ = ::_wopen(path_.c_str(), flags, _S_IREAD | _S_IWRITE);
        return fd_;
    }

    std::string contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path path_ = platform::temp_dir() / ("zp-write-all-" + std::to_string(::_getpid()) + ".bin");
    int fd_ = -1;
};

TEST_F(WriteAll, WritesEveryByteUnchangedEvenInTextMode) {
    // Text mode would turn each "\n" into "\r\n" if the run-time wrote it.
    ASSERT_GE(open(_O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT), 0);
    // Holds a lone "\n", a "\r\n" and a NUL, so newline translation or a NUL-terminated copy would
    // show up as a mismatch.
    std::string bytes = "line one\nline two\r\n";
    bytes.push_back('\0');
    bytes += std::string(3 << 20, 'x');  // several megabytes in one call
    ASSERT_TRUE(platform::write_all(fd_, bytes).ok());
    ::_close(fd_);
    fd_ = -1;
    EXPECT_EQ(contents(), bytes);
}

TEST_F(WriteAll, EmptyWriteSucceedsAndWritesNothing) {
    ASSERT_GE(open(_O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY), 0);
    ASSERT_TRUE(platform::write_all(fd_, "").ok());
    EXPECT_EQ(contents(), "");
}

TEST_F(WriteAll, ReadOnlyDescriptorFailsWithTheSystemErrorText) {
    // The temporary stream writes "kept" and closes before the read-only open below.
    std::ofstream(path_) << "kept";
    ASSERT_GE(open(_O_RDONLY | _O_BINARY), 0);
    const core::Result<void> written = platform::write_all(fd_, "lost");
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().ends_with(". (os error 5)")) << written.error();  // access denied
    EXPECT_EQ(contents(), "kept");
}

TEST(WriteAllDescriptor, ClosedDescriptorFailsAsAnInvalidHandle) {
    // Descriptor 1000 is taken to be unopened in the test process.
    const core::Result<void> written = platform::write_all(1000, "x");
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().ends_with(". (os error 6)")) << written.error();  // invalid handle
}

}  // namespace
