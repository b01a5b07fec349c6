#include <system_error>

#include "platform/files.h"
#include "platform/os_error.h"

namespace platform {

// The standard library's error codes are the system's own on every platform.
core::Result<void> create_folders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return core::make_error(system_error_text(error.value()));
    return core::success();
}

}  // namespace platform
