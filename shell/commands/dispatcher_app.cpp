// dispatch_invoke for the running application; apart from dispatcher.cpp so
// that the dispatcher can be used without the framework's application.
#include "brelt/app.h"
#include "brelt/channel/command.h"
#include "core/panic.h"
#include "shell/commands/dispatcher.h"
#include "shell/commands/storage.h"

namespace shell::commands {
namespace {

class AppCommandHost final : public CommandHost {
public:
    explicit AppCommandHost(const brelt::AppHandle& app) : app_(app) {}
    void exit(int code) const override { app_.exit(code); }
    core::Result<std::filesystem::path> storage_backup_path() const override {
        return shell::commands::storage_backup_path(app_);
    }

private:
    const brelt::AppHandle& app_;
};

}  // namespace

bool dispatch_invoke(brelt::channel::CommandCall& call) {
    if (call.app == nullptr) core::panic("a command call reached the dispatcher without its application");
    const AppCommandHost host(*call.app);
    return dispatch_command(call, host);
}

}  // namespace shell::commands
