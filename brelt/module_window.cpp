/*
 * Maps a command name to a query on a WebviewWindow and answers the call with the query's JSON
 * result. kQueries pairs each query command with an instantiation of ask, which calls a getter
 * through a member pointer and converts its value with the matching to_json overload.
 * internal_toggle_maximize shares the same Query signature, so it goes through the same dispatch
 * path. handle_window_command picks the Query first, then has target_window find the window, then
 * resolves the call with the result or rejects it with the first error.
 */
#include "brelt/module_window.h"

#include <nlohmann/json.hpp>

#include "brelt/module_call.h"
#include "brelt/window.h"

namespace brelt {
namespace {

using nlohmann::json;

constexpr std::string_view kToggleMaximize = "internal_toggle_maximize";

json to_json(bool value) {
    return value;
}
json to_json(double value) {
    return value;
}
json to_json(const std::string& value) {
    return value;
}
json to_json(const PhysicalSize& size) {
    return json{{"width", size.width}, {"height", size.height}};
}
json to_json(const PhysicalPosition& position) {
    return json{{"x", position.x}, {"y", position.y}};
}

using Query = core::Result<json> (*)(const WebviewWindow&);

// ZP_TRY returns the getter's error early. Otherwise the getter's value type picks a to_json
// overload at compile time, so a new row whose getter returns another type also needs a new
// overload.
template <auto Method>
core::Result<json> ask(const WebviewWindow& window) {
    auto value = ZP_TRY((window.*Method)());
    return to_json(value);
}

struct QueryEntry {
    std::string_view command;
    Query query;
};

// Lookup scans this table in order, so if a command name appeared twice only its first row would
// ever be reached.
constexpr QueryEntry kQueries[] = {
    {"title", &ask<&WebviewWindow::title>},
    {"is_fullscreen", &ask<&WebviewWindow::is_fullscreen>},
    {"is_visible", &ask<&WebviewWindow::is_visible>},
    {"is_focused", &ask<&WebviewWindow::is_focused>},
    {"is_decorated", &ask<&WebviewWindow::is_decorated>},
    {"is_resizable", &ask<&WebviewWindow::is_resizable>},
    {"is_maximized", &ask<&WebviewWindow::is_maximized>},
    {"is_maximizable", &ask<&WebviewWindow::is_maximizable>},
    {"is_minimizable", &ask<&WebviewWindow::is_minimizable>},
    {"is_closable", &ask<&WebviewWindow::is_closable>},
    {"is_minimized", &ask<&WebviewWindow::is_minimized>},
    {"is_enabled", &ask<&WebviewWindow::is_enabled>},
    {"is_always_on_top", &ask<&WebviewWindow::is_always_on_top>},
    {"theme", &ask<&WebviewWindow::theme>},
    {"inner_size", &ask<&WebviewWindow::inner_size>},
    {"outer_size", &ask<&WebviewWindow::outer_size>},
    {"inner_position", &ask<&WebviewWindow::inner_position>},
    {"outer_position", &ask<&WebviewWindow::outer_position>},
    {"scale_factor", &ask<&WebviewWindow::scale_factor>},
};

Query find_query(std::string_view command) {
    for (const QueryEntry& entry : kQueries) {
        if (entry.command == command) return entry.query;
    }
    return nullptr;
}

// A double click on a drag region maximises (or restores) only a window that
// the user may resize.
core::Result<json> toggle_maximize(const WebviewWindow& window) {
    // An error from is_resizable or from the toggle is returned and becomes a rejection. A window
    // that is not resizable is left as it is and still answers null.
    if (ZP_TRY(window.is_resizable())) ZP_TRY_VOID(window.toggle_maximize());
    return json(nullptr);
}

core::Result<WebviewWindow> target_window(std::string_view command, const channel::CommandCall& call) {
    // A payload without "label" falls back to the calling web view's window label. An error while
    // reading the label ends the lookup, and the call is rejected.
    std::optional<std::string> named = ZP_TRY(module_args(call, command).optional("label", read_text));
    const std::string& label = named ? *named : call.webview.window_label;
    std::optional<WebviewWindow> window = app_of(call).get_webview_window(label);
    if (!window) return core::make_error("window not found: " + label);
    return std::move(*window);
}

}  // namespace

bool handle_window_command(std::string_view command, channel::CommandCall& call) {
    // The Query is chosen before the payload or the window is touched, so an unknown command
    // returns false with the call still unanswered.
    const Query query = command == kToggleMaximize ? &toggle_maximize : find_query(command);
    if (query == nullptr) return false;
    // The lambda gathers both failure points, an unknown window and a failing query, into one
    // Result, so there is a single resolve-or-reject step.
    core::Result<json> answer = [&]() -> core::Result<json> {
        const WebviewWindow window = ZP_TRY(target_window(command, call));
        return query(window);
    }();
    if (answer) {
        resolve(call, *answer);
    } else {
        call.reject(answer.error());
    }
    // true means the command was claimed, whether it was answered or rejected.
    return true;
}

}  // namespace brelt
