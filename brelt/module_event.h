#pragma once
// The framework's "event" module: pages register and remove event listeners
// and emit events; the framework delivers events to the listeners by script.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "brelt/channel/command_fwd.h"
#include "brelt/event_listeners.h"
#include "brelt/event_target.h"

namespace brelt {
class AppHandle;
}

namespace brelt {

// Answers, for the calling web view:
//   listen {event, target (default {"kind": "Any"}), handler (a callback id
//     of the page)}: records the listener, adds it to the page's listener
//     store and answers its new event id;
//   unlisten {event, eventId}: forgets the listener (the page-side API removes
//     its own entry); null;
//   emit {event, payload}: delivers the event to every listener; null;
//   emit_to {target, event, payload}: delivers it to the listeners target
//     reaches; null.
// Returns false, without answering, for any other command.
bool handle_event_command(EventListeners& listeners, std::string_view command, channel::CommandCall& call);

// Delivers event with payload to the listeners that an event sent to target
// reaches, one script per listening web view. Listeners of a web view that is
// gone are forgotten. Any thread.
void emit_event(const AppHandle& app, EventListeners& listeners, std::string_view event,
                const nlohmann::json& payload, const EventTarget& target);

}  // namespace brelt
