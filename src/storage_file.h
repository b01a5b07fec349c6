#pragma once
// The file operations of the storage backup, one system call sequence each.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace shell::storage_file {

// True when the path's metadata can be read (links followed).
bool has_metadata(const std::filesystem::path& path);

// Replaces the file's content with bytes: writes a new file beside it, flushes
// it to disk and renames it over the old one, so that a failure at any step
// leaves the old file untouched.
core::Result<void> replace_contents(const std::filesystem::path& path, std::string_view bytes);

core::Result<std::string> read_all(const std::filesystem::path& path);

core::Result<void> remove(const std::filesystem::path& path);

}  // namespace shell::storage_file
