#pragma once
// Who an event is for, and who a listener listens to.

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/result.h"

namespace brelt {

struct EventTarget {
    enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
    Kind kind = Kind::Any;
    std::string label;  // AnyLabel, Window, Webview and WebviewWindow

    static EventTarget any() { return {}; }
    static EventTarget window(std::string label) { return {Kind::Window, std::move(label)}; }

    friend bool operator==(const EventTarget&, const EventTarget&) = default;
};

// Reads a target as the page-side API writes it: {"kind": "Any"}, {"kind":
// "App"} or {"kind": one of "AnyLabel", "Window", "Webview", "WebviewWindow",
// "label": text}; a bare text is {"kind": "AnyLabel", "label": text}.
core::Result<EventTarget> parse_event_target(const nlohmann::json& value);
// The same form back, as the listener store of the page keeps it.
nlohmann::json event_target_json(const EventTarget& target);

// Whether an event sent to `sent` reaches a listener of `listening`. Any on
// either side reaches everything; App reaches only App; otherwise the labels
// must be equal and the kinds equal, or one of them AnyLabel (any kind with the
// label) or WebviewWindow (a window and its one web view share the label).
bool event_reaches(const EventTarget& sent, const EventTarget& listening);

// Event names are non-empty runs of ASCII letters, digits, "-", "/", ":" and
// "_" ("brelt://resize").
bool is_valid_event_name(std::string_view name);

}  // namespace brelt
