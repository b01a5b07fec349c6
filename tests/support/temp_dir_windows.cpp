#include <windows.h>

#include <cstdlib>
#include <optional>

#include "platform/environment.h"
#include "platform/secure_random.h"
#include "platform/wide_text_windows.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

// The process block that the code under test reads (platform/environment.h),
// with null for "not set".
void set_variable(const std::string& name, const char* value) {
    const std::wstring wide_name = platform::to_wide(name);
    if (value == nullptr) {
        ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
    } else {
        ::SetEnvironmentVariableW(wide_name.c_str(), platform::to_wide(value).c_str());
    }
}

}  // namespace

TempDir::TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // A random name that nobody holds yet: CreateDirectoryW fails on one that exists.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint8_t random[6];
        if (!platform::fill_secure_random(random).ok()) std::abort();
        std::string name = "zp-test-";
        for (const std::uint8_t byte : random) {
            name += "0123456789abcdef"[byte >> 4];
            name += "0123456789abcdef"[byte & 15];
        }
        const std::filesystem::path candidate = base / name;
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    std::abort();
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    if (std::optional<std::string> old = platform::environment_variable(name_)) {
        had_value_ = true;
        old_value_ = std::move(*old);
    }
    set_variable(name_, value);
}

ScopedEnv::~ScopedEnv() {
    set_variable(name_, had_value_ ? old_value_.c_str() : nullptr);
}

const char* temp_folder_variable() {
    // GetTempPathW reads TMP, then TEMP, then the user's profile.
    return "TMP";
}

}  // namespace testing_support
