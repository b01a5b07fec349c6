// The folder of the running executable: where the files that ship beside the
// client are looked for.

#include <gtest/gtest.h>

#include "platform/folders.h"

namespace {

TEST(Folders, TheExecutableFolderHoldsTheRunningProgram) {
    const std::optional<std::filesystem::path> folder = platform::executable_dir();
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->is_absolute()) << *folder;
#ifdef _WIN32
    const char* program = "unit_platform.exe";
#else
    const char* program = "unit_platform";
#endif
    EXPECT_TRUE(std::filesystem::is_regular_file(*folder / program)) << *folder;
}

}  // namespace
