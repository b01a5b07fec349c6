#pragma once
// The application's command dispatcher: matches a call's name against the
// application's commands, decodes the arguments and answers the call once.

#include <filesystem>

#include "brelt/channel/command_fwd.h"
#include "core/result.h"
#include "printing/printing.h"

namespace shell::commands {

// What the commands need from the running application.
class CommandHost {
public:
    virtual ~CommandHost() = default;
    // Asks the framework to end the application with this exit code.
    virtual void exit(int code) const = 0;
    // The storage-backup file, computed anew for every call.
    virtual core::Result<std::filesystem::path> storage_backup_path() const = 0;
    // The printers' transports and the logo download.
    virtual const printing::PrintingServices& printing_services() const {
        return printing::real_printing_services();
    }
};

// The invoke handler registered with the framework: the application is the
// call's own. Returns false, without answering or reading the payload, for a
// name that is not one of the application's commands; otherwise the call has
// been answered when it returns.
bool dispatch_invoke(brelt::channel::CommandCall& call);

// The same with the application's services given (dispatch_invoke passes the
// call's own application).
bool dispatch_command(brelt::channel::CommandCall& call, const CommandHost& host);

}  // namespace shell::commands
