#pragma once
// The framework's own command modules, as the command channel reaches them
// through admitted "plugin:{module}|{command}" calls.

#include <memory>

#include "brelt/channel/routing.h"
#include "brelt/event_listeners.h"

namespace brelt {

// "app", "window" and "event". The event module records listeners in
// listeners; the framework keeps the same store to deliver its own events
// (emit_event) and to forget the listeners of a web view that is gone. The
// handlers hold no handle to the application: each call brings its own.
channel::ModuleRegistry framework_modules(std::shared_ptr<EventListeners> listeners);

}  // namespace brelt
