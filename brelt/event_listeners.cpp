/*
 * Keeps the registry of page event listeners behind one mutex and turns matches into dispatch
 * scripts. add hands out ids from a running counter, and remove and forget_webview prune entries
 * by web view. deliveries groups the ids of the matching listeners by web view, so that
 * event_dispatch_script can run them all with a single script per page.
 */
#include "brelt/event_listeners.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace brelt {
namespace {

bool same_webview(const channel::WebviewRef& a, const channel::WebviewRef& b) {
    return a.window_label == b.window_label && a.webview_label == b.webview_label;
}

// JSON written as ASCII, so that it stands unchanged inside a script.
std::string script_json(const nlohmann::json& value) {
    // ensure_ascii escapes every non-ASCII character, and the replace handler puts U+FFFD in place
    // of invalid UTF-8 instead of throwing.
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::uint32_t EventListeners::add(const channel::WebviewRef& webview, std::string event, EventTarget target) {
    std::lock_guard lock(mutex_);
    do {
        // The counter is incremented first and skips 0 and any id still in use after a wrap. For
        // example, from 0xFFFFFFFF it wraps to 0, which is skipped, and 1 is taken if it is free.
        ++last_id_;
    } while (last_id_ == 0 || listeners_.contains(last_id_));
    listeners_.emplace(last_id_, Listener{webview, std::move(event), std::move(target)});
    return last_id_;
}

bool EventListeners::remove(const channel::WebviewRef& webview, std::string_view event,
                            std::uint32_t event_id) {
    std::lock_guard lock(mutex_);
    const auto found = listeners_.find(event_id);
    // The event name and the web view must both match the id, so a page cannot remove another
    // page's listener just by naming its id.
    if (found == listeners_.end() || found->second.event != event ||
        !same_webview(found->second.webview, webview)) {
        return false;
    }
    listeners_.erase(found);
    return true;
}

void EventListeners::forget_webview(const channel::WebviewRef& webview) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const auto& entry) { return same_webview(entry.second.webview, webview); });
}

std::vector<EventDelivery> EventListeners::deliveries(std::string_view event,
                                                      const EventTarget& target) const {
    std::lock_guard lock(mutex_);
    std::vector<EventDelivery> found;
    // listeners_ is ordered by id, so web views come out in order of their lowest matching id and
    // each delivery lists its ids in ascending order.
    for (const auto& [id, listener] : listeners_) {
        if (listener.event != event || !event_reaches(target, listener.target)) continue;
        // The linear search puts all of a web view's listeners in one delivery; its cost grows
        // with the number of distinct web views already found.
        auto delivery = std::find_if(found.begin(), found.end(), [&](const EventDelivery& candidate) {
            return same_webview(candidate.webview, listener.webview);
        });
        if (delivery == found.end())
            delivery = found.insert(found.end(), EventDelivery{listener.webview, {}});
        delivery->event_ids.push_back(id);
    }
    return found;
}

std::string event_dispatch_script(std::string_view event, const nlohmann::json& payload,
                                  const std::vector<std::uint32_t>& event_ids) {
    const nlohmann::json event_data{{"event", std::string(event)}, {"payload", payload}};
    std::string script =
        "(function () {\n"
        "  const dispatch = window['__internal_unstable_listeners_function_id__'];\n"
        "  if (typeof dispatch === 'function') dispatch(";
    // Both arguments are JSON literals, which are valid script expressions as they stand.
    script += script_json(event_data);
    script += ", ";
    script += script_json(nlohmann::json(event_ids));
    script += ");\n})();\n";
    return script;
}

}  // namespace brelt
