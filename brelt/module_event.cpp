/*
 * Implements the "event" module. listen records a listener in the shared store and evaluates a
 * registration script in the caller's window, unlisten drops a listener, and emit and emit_to push
 * an event to every matching web view. handle_event_command turns each helper's Result into either
 * resolve or reject. emit_event is also the path the framework uses for its own events, and it
 * drops the listeners of web views it can no longer reach.
 */
#include "brelt/module_event.h"

#include "brelt/channel/page_scripts.h"
#include "brelt/module_call.h"

namespace brelt {
namespace {

using nlohmann::json;

core::Result<std::string> event_name(const core::json::JsonArgs& args) {
    // A non-string name fails with the read error; a string with characters outside the allowed
    // set gets the framed message instead.
    std::string name = ZP_TRY(args.required("event", read_text));
    if (!is_valid_event_name(name)) {
        return args.framed("event",
                           "event names may hold only letters, digits and the characters -, /, : and _");
    }
    return name;
}

core::Result<EventTarget> read_target(const json& value, const core::json::WideIntegers&) {
    return parse_event_target(value);
}

core::Result<EventTarget> target_of(const core::json::JsonArgs& args, bool required) {
    if (required) return args.required("target", read_target);
    std::optional<EventTarget> target = ZP_TRY(args.optional("target", read_target));
    // An absent or null target becomes Any, which reaches every listener.
    return target ? std::move(*target) : EventTarget::any();
}

json event_payload(const json* payload) {
    const json* value = payload_member(payload, "payload");
    // A payload that is missing or null is delivered as null.
    return value != nullptr ? *value : json(nullptr);
}

core::Result<json> listen(EventListeners& listeners, channel::CommandCall& call) {
    const core::json::JsonArgs args = module_args(call, "listen");
    std::string event = ZP_TRY(event_name(args));
    EventTarget target = ZP_TRY(target_of(args, false));
    const std::uint32_t handler = ZP_TRY(args.required("handler", read_u32));
    // The window is looked up before anything is stored, so a missing window leaves no record
    // behind.
    std::optional<WebviewWindow> window = app_of(call).get_webview_window(call.webview.window_label);
    if (!window) return core::make_error("window not found: " + call.webview.window_label);

    // The target is written to JSON here, before it is moved into the store.
    const std::string target_json =
        event_target_json(target).dump(-1, ' ', true, json::error_handler_t::replace);
    // The store is filled first so that the id exists, then the script runs; if evaluation fails,
    // the record is removed, so the store never keeps a listener the page did not register.
    const std::uint32_t event_id = listeners.add(call.webview, event, std::move(target));
    core::Result<void> added =
        window->eval(channel::listener_registration_script(event, event_id, target_json, handler));
    if (!added) {
        listeners.remove(call.webview, event, event_id);
        return std::move(added).take_error();
    }
    return json(event_id);
}

core::Result<json> unlisten(EventListeners& listeners, channel::CommandCall& call) {
    const core::json::JsonArgs args = module_args(call, "unlisten");
    const std::string event = ZP_TRY(event_name(args));
    const std::uint32_t event_id = ZP_TRY(args.required("eventId", read_u32));
    // The result is ignored: unlistening an unknown id still answers null.
    listeners.remove(call.webview, event, event_id);
    return json(nullptr);
}

// emit reaches every listener; emit_to those its target reaches.
core::Result<json> emit(EventListeners& listeners, channel::CommandCall& call, bool targeted) {
    const core::json::JsonArgs args = module_args(call, targeted ? "emit_to" : "emit");
    // For emit_to the target is read before the event name, so a call where both are wrong reports
    // the target error.
    const EventTarget target = targeted ? ZP_TRY(target_of(args, true)) : EventTarget::any();
    const std::string event = ZP_TRY(event_name(args));
    emit_event(app_of(call), listeners, event, event_payload(payload_object(call)), target);
    return json(nullptr);
}

}  // namespace

bool handle_event_command(EventListeners& listeners, std::string_view command, channel::CommandCall& call) {
    // Every command that is handled overwrites this value.
    core::Result<json> answer = json(nullptr);
    if (command == "listen") {
        answer = listen(listeners, call);
    } else if (command == "unlisten") {
        answer = unlisten(listeners, call);
    } else if (command == "emit" || command == "emit_to") {
        answer = emit(listeners, call, command == "emit_to");
    } else {
        return false;
    }
    if (answer) {
        resolve(call, *answer);
    } else {
        call.reject(answer.error());
    }
    return true;
}

void emit_event(const AppHandle& app, EventListeners& listeners, std::string_view event, const json& payload,
                const EventTarget& target) {
    // deliveries returns a copy taken under the lock, so forget_webview can be called inside this
    // loop without blocking on that lock.
    for (const EventDelivery& delivery : listeners.deliveries(event, target)) {
        std::optional<WebviewWindow> window = app.get_webview_window(delivery.webview.window_label);
        // A window that is gone, or whose evaluation fails, loses all of its listeners, so later
        // emits skip it.
        if (!window || !window->eval(event_dispatch_script(event, payload, delivery.event_ids))) {
            listeners.forget_webview(delivery.webview);
        }
    }
}

}  // namespace brelt
