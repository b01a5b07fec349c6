/*
 * Tests platform::FileHandle together with the handle form of platform::write_all. A large buffer
 * with line breaks and a NUL is written byte for byte, and an empty write succeeds. A read-only
 * handle fails with the system's error text. Moving a handle passes ownership, so only its last
 * owner closes it. Each test writes to a windows_testing::TempFile.
 */
#include "platform/handle_windows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/windows/temp_file.h"

namespace {

class WriteAll : public testing::Test {
protected:
    // Opens with FILE_SHARE_READ only, so while one write handle is open, a second write open of
    // the same file fails; the last test relies on this.
    platform::FileHandle open(DWORD access, DWORD disposition) const {
        return platform::FileHandle(::CreateFileW(file_.path().c_str(), access, FILE_SHARE_READ, nullptr,
                                                  disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    }

    windows_testing::TempFile file_{"zp-write-all-", ".bin"};
};

TEST_F(WriteAll, WritesEveryByteUnchanged) {
    platform::FileHandle file = open(GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_TRUE(file.valid()) << ::GetLastError();
    std::string bytes = "line one\nline two\r\n";
    bytes.push_back('\0');
    bytes += std::string(3 << 20, 'x');  // several megabytes in one call
    ASSERT_TRUE(platform::write_all(file.get(), bytes).ok());
    ASSERT_TRUE(platform::write_all(file.get(), "").ok());  // nothing to write is no error
    // close() reports its result and leaves the handle invalid, so the destructor has nothing more
    // to close.
    ASSERT_TRUE(file.close().ok());
    EXPECT_FALSE(file.valid());
    EXPECT_EQ(file_.contents(), bytes);
}

TEST_F(WriteAll, ReadOnlyHandleFailsWithTheSystemErrorText) {
    std::ofstream(file_.path()) << "kept";
    {
        const platform::FileHandle file = open(GENERIC_READ, OPEN_EXISTING);
        ASSERT_TRUE(file.valid()) << ::GetLastError();
        const core::Result<void> written = platform::write_all(file.get(), "lost");
        ASSERT_FALSE(written.ok());
        EXPECT_TRUE(written.error().ends_with(". (os error 5)")) << written.error();  // access denied
    }
    EXPECT_EQ(file_.contents(), "kept");
}

TEST_F(WriteAll, AMovedHandleIsClosedOnceByItsLastOwner) {
    platform::FileHandle first = open(GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_TRUE(first.valid());
    // The moved-from handle becomes invalid, so its destructor closes nothing.
    platform::FileHandle second(std::move(first));
    EXPECT_FALSE(first.valid());
    ASSERT_TRUE(platform::write_all(second.get(), "moved").ok());
    // third starts out holding INVALID_HANDLE_VALUE, so the move assignment has no real handle of
    // its own to close first.
    platform::FileHandle third(INVALID_HANDLE_VALUE);
    third = std::move(second);
    ASSERT_TRUE(third.close().ok());
    // Once closed, the file may be opened without sharing.
    EXPECT_TRUE(open(GENERIC_WRITE, OPEN_EXISTING).valid()) << ::GetLastError();
    EXPECT_EQ(file_.contents(), "moved");
}

}  // namespace
