// The folders come from the system: compared with what the system tells the
// environment, and used for real.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/folders.h"

namespace {

namespace fs = std::filesystem;

fs::path environment_folder(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value != nullptr ? fs::path(value) : fs::path();
}

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// Sets an environment variable of this process for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
        if (const wchar_t* old = ::_wgetenv(name)) previous_ = old;
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedVariable() { ::SetEnvironmentVariableW(name_, previous_ ? previous_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name_;
    std::optional<std::wstring> previous_;
};

TEST(TempDir, IsTheFolderTheSystemNamesForTemporaryFiles) {
    const fs::path folder = platform::temp_dir();
    ASSERT_TRUE(folder.is_absolute()) << folder;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_TRUE(folder.has_filename()) << "no separator at the end: " << folder;
    const fs::path file = folder / "zp-temp-dir-test.log";
    std::ofstream(file, std::ios::binary) << "line\n";
    EXPECT_EQ(fs::file_size(file), 5u);
    fs::remove(file);
}

TEST(TempDir, FollowsTheUsersTmpVariable) {
    // The system takes the folder from TMP first, and reads it on every call.
    const fs::path own = platform::temp_dir() / "zp-own-temp";
    fs::create_directories(own);
    {
        ScopedVariable tmp(L"TMP", own.wstring());
        EXPECT_TRUE(same_folder(platform::temp_dir(), own)) << platform::temp_dir();
    }
    EXPECT_FALSE(same_folder(platform::temp_dir(), own));
    fs::remove(own);
}

TEST(RoamingAppDataDir, IsTheUsersRoamingAppDataFolder) {
    const std::optional<fs::path> folder = platform::roaming_app_data_dir();
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->is_absolute()) << *folder;
    EXPECT_TRUE(fs::is_directory(*folder)) << *folder;
    EXPECT_TRUE(same_folder(*folder, environment_folder(L"APPDATA"))) << *folder;
}

}  // namespace
