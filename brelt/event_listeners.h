#pragma once
// The host's record of the event listeners that pages registered through the
// event module, so that the framework can later deliver events to them.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "brelt/channel/webview_ref.h"
#include "brelt/event_target.h"

namespace brelt {

// The listeners of one web view that an event reaches, by event id.
struct EventDelivery {
    channel::WebviewRef webview;
    std::vector<std::uint32_t> event_ids;
};

// Safe to use from any thread.
class EventListeners {
public:
    // Records a listener of the web view and returns its event id: unique among
    // the recorded listeners, never 0, and not reused until the counter wraps,
    // so that an id a reloaded page still holds never names a newer listener.
    std::uint32_t add(const channel::WebviewRef& webview, std::string event, EventTarget target);
    // Removes the web view's listener of event with that id; false when it has
    // none (another web view's listener is never removed).
    bool remove(const channel::WebviewRef& webview, std::string_view event, std::uint32_t event_id);
    // Drops every listener of a web view that is gone.
    void forget_webview(const channel::WebviewRef& webview);

    // The web views, in order of their first listener, with the ids of their
    // listeners of event that an event sent to target reaches.
    std::vector<EventDelivery> deliveries(std::string_view event, const EventTarget& target) const;

private:
    struct Listener {
        channel::WebviewRef webview;
        std::string event;
        EventTarget target;
    };

    mutable std::mutex mutex_;
    std::uint32_t last_id_ = 0;
    std::map<std::uint32_t, Listener> listeners_;  // by event id
};

// The script that delivers one event in a page: it calls the page's dispatch
// function with {"event", "payload"} and the ids of the listeners to run. A
// page without the function (its document is not one of the channel's) ignores
// it.
std::string event_dispatch_script(std::string_view event, const nlohmann::json& payload,
                                  const std::vector<std::uint32_t>& event_ids);

}  // namespace brelt
