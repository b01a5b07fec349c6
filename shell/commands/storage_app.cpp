// The backup path of the running application; apart from storage.cpp so that
// the bodies can be used without the framework's application.
#include "brelt/app.h"
#include "shell/commands/storage.h"

namespace shell::commands {

core::Result<std::filesystem::path> storage_backup_path(const brelt::AppHandle& app) {
    std::filesystem::path folder = ZP_TRY(app.app_data_dir());
    return storage_backup_path(folder);
}

}  // namespace shell::commands
