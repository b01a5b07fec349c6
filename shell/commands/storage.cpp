#include "shell/commands/storage.h"

#include <system_error>

#include "core/utf8.h"
#include "platform/os_error.h"
#include "platform/storage_file.h"

namespace shell {
std::filesystem::path storage_backup_path(const std::filesystem::path& app_data_dir) {
    return app_data_dir / kStorageBackupFileName;
}

core::Result<void> backup_webview_storage(const std::filesystem::path& backup_file, std::string_view data) {
    std::error_code error;
    std::filesystem::create_directories(backup_file.parent_path(), error);
    if (error) return core::make_error(platform::system_error_text(error.value()));
    return platform::storage_file::replace_contents(backup_file, data);
}

core::Result<std::optional<std::string>> get_webview_storage_backup(
    const std::filesystem::path& backup_file) {
    if (!ZP_TRY(platform::storage_file::exists(backup_file))) return std::optional<std::string>();
    std::string content = ZP_TRY(platform::storage_file::read_all(backup_file));
    if (!core::is_valid_utf8(content)) return core::make_error("stream did not contain valid UTF-8");
    return std::optional<std::string>(std::move(content));
}

core::Result<void> clear_webview_storage_backup(const std::filesystem::path& backup_file) {
    if (!ZP_TRY(platform::storage_file::exists(backup_file))) return core::success();
    return platform::storage_file::remove(backup_file);
}

}  // namespace shell
