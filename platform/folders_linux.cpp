/*
 * Finds folders on Linux: the temporary folder, which falls back to /tmp when the standard library
 * reports an error; the per-user data folder, taken from XDG_DATA_HOME or else HOME; and the
 * executable's folder, taken from the /proc/self/exe link.
 */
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

namespace {

// XDG base directories: a relative path is invalid and ignored, like an unset one.
const char* absolute_path_variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_dir() {
    if (const char* xdg = absolute_path_variable("XDG_DATA_HOME")) return std::filesystem::path(xdg);
    // With HOME=/home/u and no absolute XDG_DATA_HOME, the result is /home/u/.local/share.
    if (const char* home = absolute_path_variable("HOME"))
        return std::filesystem::path(home) / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> executable_dir() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // A failed read or a relative target gives nothing, so no caller gets a path resolved against
    // the current folder.
    if (error || !executable.is_absolute()) return std::nullopt;
    return executable.parent_path();
}

}  // namespace platform
