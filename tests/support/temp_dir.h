#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it when the fixture ends.

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points an environment variable at a value for the life of the object.
class ScopedEnv {
public:
    // value == nullptr unsets the variable.
    ScopedEnv(std::string name, const char* value);
    // A path, written as UTF-8.
    ScopedEnv(std::string name, const std::filesystem::path& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_value_ = false;
    std::string old_value_;
};

// The variable that names this system's temporary folder first (TMPDIR on
// Linux, TMP on Windows): a test points it at a TempDir to keep the files of
// the code under test in there.
const char* temp_folder_variable();

std::string read_file(const std::filesystem::path& path);

}  // namespace testing_support
