#pragma once
// Whole-file operations: each call opens, works and closes before it returns.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace platform {

// Whether something stands at the path (links followed). Only a missing entry
// or a file where a folder should be means nothing is there; any other
// failure to look is the system error text.
core::Result<bool> file_exists(const std::filesystem::path& path);

// Creates the folder and every missing ancestor; folders that exist already
// are no error.
core::Result<void> create_folders(const std::filesystem::path& folder);

// Replaces the file's content with bytes: writes a new file beside it, flushes
// it to disk and renames it over the old one, so that a failure at any step
// leaves the old file untouched. New files left beside it by a replacement
// that was killed part-way are removed first.
core::Result<void> replace_file_contents(const std::filesystem::path& path, std::string_view bytes);

core::Result<std::string> read_file(const std::filesystem::path& path);

core::Result<void> remove_file(const std::filesystem::path& path);

}  // namespace platform
