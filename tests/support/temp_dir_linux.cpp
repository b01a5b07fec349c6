/*
 * Linux side of the test helpers: a fresh scratch directory made by mkdtemp, and an environment
 * variable changed for a scope, then restored or removed again in the destructor.
 */
#include <unistd.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace testing_support {

TempDir::TempDir() {
    // mkdtemp overwrites the six X characters in place and creates the directory, so pattern holds
    // the final path once it succeeds.
    std::string pattern = (std::filesystem::temp_directory_path() / "zp-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
        had_value_ = true;
        old_value_ = old;
    }
    if (value != nullptr) {
        ::setenv(name_.c_str(), value, 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (had_value_) {
        ::setenv(name_.c_str(), old_value_.c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

const char* temp_folder_variable() {
    return "TMPDIR";
}

}  // namespace testing_support
