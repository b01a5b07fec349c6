/*
 * Stores, reads and removes the web view storage backup as a single UTF-8 file under the
 * application data folder.
 */
#include "shell/commands/storage.h"

#include "core/utf8.h"
#include "platform/files.h"

namespace shell::commands {
std::filesystem::path storage_backup_path(const std::filesystem::path& app_data_dir) {
    return app_data_dir / kStorageBackupFileName;
}

core::Result<void> backup_webview_storage(const std::filesystem::path& backup_file, std::string_view data) {
    // The folder is created first, so the first backup also works on a fresh install.
    ZP_TRY_VOID(platform::create_folders(backup_file.parent_path()));
    return platform::replace_file_contents(backup_file, data);
}

core::Result<std::optional<std::string>> get_webview_storage_backup(
    const std::filesystem::path& backup_file) {
    // A missing file is not an error; it reads as an empty optional.
    if (!ZP_TRY(platform::file_exists(backup_file))) return std::optional<std::string>();
    std::string content = ZP_TRY(platform::read_file(backup_file));
    // Checked here because the answer writer would otherwise reject non-UTF-8 text with a JSON
    // error.
    if (!core::is_valid_utf8(content)) return core::make_error("stream did not contain valid UTF-8");
    return std::optional<std::string>(std::move(content));
}

core::Result<void> clear_webview_storage_backup(const std::filesystem::path& backup_file) {
    // Clearing an absent backup succeeds, so repeated clears never fail.
    if (!ZP_TRY(platform::file_exists(backup_file))) return core::success();
    return platform::remove_file(backup_file);
}

}  // namespace shell::commands
