#include <cstdlib>
#include <system_error>

#include "platform/folders.h"

namespace platform {

std::filesystem::path temp_dir() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::temp_directory_path(error);
    if (error) return "/tmp";
    return path;
}

std::optional<std::filesystem::path> roaming_app_data_dir() {
    // XDG base directories: a relative XDG_DATA_HOME is invalid and ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return std::nullopt;
}

}  // namespace platform
