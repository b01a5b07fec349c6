#pragma once
// The storage backup: one text that the web application keeps on disk, reads
// back and clears. The text is opaque to the client.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace brelt {
class AppHandle;
}

namespace shell::commands {

inline constexpr std::string_view kStorageBackupFileName = "webview_storage_backup.json";

// The backup file inside the application-data folder (roaming folder + identifier).
std::filesystem::path storage_backup_path(const std::filesystem::path& app_data_dir);
// The same for the running application; fails when the folder cannot be resolved.
core::Result<std::filesystem::path> storage_backup_path(const brelt::AppHandle& app);

// The command bodies, on the backup file's path (computed anew for every call).
// Errors are the system error text, or "stream did not contain valid UTF-8".

// Replaces the backup with data whole, creating the folder when it is missing.
// A failed write leaves the earlier backup as it was.
core::Result<void> backup_webview_storage(const std::filesystem::path& backup_file, std::string_view data);
// The backup, or none when there is none.
core::Result<std::optional<std::string>> get_webview_storage_backup(const std::filesystem::path& backup_file);
// Deletes the backup; no backup is no error.
core::Result<void> clear_webview_storage_backup(const std::filesystem::path& backup_file);

}  // namespace shell::commands
