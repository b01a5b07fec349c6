#pragma once
// The folders the client keeps files in.

#include <filesystem>
#include <optional>

namespace platform {

// The user's temporary folder (logs).
std::filesystem::path temp_dir();

// The user's roaming application-data folder, without the application's own
// folder: $XDG_DATA_HOME, else $HOME/.local/share, each only when absolute;
// absent when neither is.
std::optional<std::filesystem::path> roaming_app_data_dir();

// The folder of the running executable, where the files that ship beside it
// are; absent when the system cannot tell.
std::optional<std::filesystem::path> executable_dir();

}  // namespace platform
