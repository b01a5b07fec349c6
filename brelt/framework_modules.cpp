/*
 * Builds the registry of the framework's own command modules and binds the shared listener store
 * into the event module's handler.
 */
#include "brelt/framework_modules.h"

#include "brelt/module_app.h"
#include "brelt/module_event.h"
#include "brelt/module_window.h"
#include "core/panic.h"

namespace brelt {

channel::ModuleRegistry framework_modules(std::shared_ptr<EventListeners> listeners) {
    // This is checked once here, because the handler dereferences the pointer on every call.
    if (!listeners) core::panic("the event module needs a listener store");
    channel::ModuleRegistry modules;
    modules.emplace("app", &handle_app_command);
    modules.emplace("window", &handle_window_command);
    modules.emplace("event",
                    [listeners = std::move(listeners)](std::string_view command, channel::CommandCall& call) {
                        return handle_event_command(*listeners, command, call);
                    });
    return modules;
}

}  // namespace brelt
