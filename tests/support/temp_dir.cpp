/*
 * Removes the temporary folder, sets an environment variable from a path as UTF-8 text, and reads
 * a whole file in binary.
 */
#include "tests/support/temp_dir.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace testing_support {

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {

std::string utf8_text(const std::filesystem::path& path) {
    // The UTF-8 bytes are copied into std::string, since u8string holds char8_t.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::filesystem::path& value)
    : ScopedEnv(std::move(name), utf8_text(value).c_str()) {}

// A file that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace testing_support
