#pragma once
// Log files that keep no handle open: every write opens the file, writes the
// whole text and closes it, so a crash loses nothing already written, and
// lines that several threads write at once stay whole. Other processes may
// read, write or delete the file meanwhile.

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace platform {

// Appends text at the end of the file, creating the file when it is missing.
core::Result<void> append_to_log_file(const std::filesystem::path& path, std::string_view text);

// Replaces the file's content with text, creating the file when it is missing.
core::Result<void> replace_log_file(const std::filesystem::path& path, std::string_view text);

}  // namespace platform
