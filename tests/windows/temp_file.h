#pragma once
// A file of this process's own in the temporary folder: removed when the
// object goes, its content read back as bytes.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/folders.h"

namespace windows_testing {

class TempFile {
public:
    // stem + the process id + extension, so that test programs that run at once do not meet.
    TempFile(std::string_view stem, std::string_view extension)
        : path_(platform::temp_dir() /
                (std::string(stem) + std::to_string(::GetCurrentProcessId()) + std::string(extension))) {}
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::string contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path path_;
};

}  // namespace windows_testing
