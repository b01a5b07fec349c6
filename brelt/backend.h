#pragma once
// The interface between the framework and a backend (a web-view toolkit or the
// in-process test backend). Only the framework and the backends include it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brelt/app_config.h"
#include "brelt/channel/channel.h"
#include "brelt/channel/http.h"
#include "brelt/menu.h"
#include "brelt/window.h"
#include "core/result.h"

namespace brelt {

using WindowId = std::uint64_t;

// Everything a backend needs to create one window with its one web view.
struct WindowSpec {
    WindowId id = 0;
    // Label, title, size and flags. The start address is start_url, already
    // resolved from entry.url.
    WindowEntry entry;
    std::string start_url;
    std::string title;  // the entry's title, else the framework's default
    // Run at document start in every frame of every document, in this order.
    // The command channel's come first; they decide for themselves which
    // documents they serve.
    std::vector<std::string> scripts;
    std::optional<Menu> menu;        // a menu bar of this window only
    std::optional<WindowIcon> icon;  // the configuration's default window icon
};

// A frame of a web view and the document it shows, in the backend's own
// numbers; zero and zero stand for the main frame's current document.
struct FrameRef {
    std::uint64_t frame = 0;
    std::uint64_t document = 0;
    friend bool operator==(const FrameRef&, const FrameRef&) = default;
};

// The document that posted a text on the message port, as the web view
// vouches for it.
struct PortSender {
    // Its serialised origin ("https://host", "null" when opaque); empty when
    // the web view cannot tell.
    std::string_view origin;
    // Where the answers go.
    FrameRef frame;
};

// What a window looks like at the moment of the question.
struct WindowState {
    std::string title;
    bool visible = false;
    bool focused = false;
    bool fullscreen = false;
    bool maximized = false;
    bool decorated = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool minimized = false;
    bool enabled = true;
    bool always_on_top = false;
    std::string theme = "light";  // "light" or "dark", as the window shows
    PhysicalSize inner_size;
    PhysicalSize outer_size;
    PhysicalPosition inner_position;
    PhysicalPosition outer_position;
    double scale_factor = 1.0;
};

// The framework's side. A backend calls these on the loop thread only.
class BackendEvents {
public:
    virtual ~BackendEvents() = default;
    // A request on one of the custom schemes given to Backend::start. window is
    // 0 when the sending web view is not (or no longer) known. The responder may
    // be called later; the framework hands every answer to the loop thread
    // before it calls the backend's sink.
    virtual void scheme_request(WindowId window, std::string_view scheme, channel::HttpRequest request,
                                channel::HttpResponder responder) = 0;
    // A text posted on the web view's message port by sender.
    virtual void script_message(WindowId window, const PortSender& sender, std::string_view text) = 0;
    // A top-level navigation the web view is about to make; false cancels it.
    virtual bool navigation_requested(WindowId window, std::string_view target) = 0;
    virtual void menu_item_activated(WindowId window, std::string_view item_id) = 0;
    // The main frame of the window's web view has committed a new document
    // at url: the one before it, and every frame in it, is gone.
    virtual void document_replaced(WindowId window, std::string_view url) = 0;
    // The window is gone, whether the framework or the user closed it.
    virtual void window_destroyed(WindowId window) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // How the web views address a custom scheme, and the script expression
    // whose value is the function of one text that posts to the host's
    // message port (evaluated once per document, before the page's scripts).
    virtual channel::SchemeForm scheme_form() const = 0;
    virtual std::string post_message_function() const = 0;

    // Prepares the toolkit on the calling thread, which becomes the loop thread,
    // and registers every custom scheme the web views serve.
    virtual core::Result<void> start(BackendEvents& events, const std::vector<std::string>& schemes) = 0;
    // Runs the event loop on the loop thread: on_ready once the loop runs, then
    // everything posted, until quit. Returns the exit code given to quit.
    virtual int run_loop(std::function<void()> on_ready) = 0;
    // Asks the loop to end with exit_code; any thread. The first request wins.
    virtual void quit(int exit_code) = 0;
    // Queues task for the loop thread; any thread. Tasks run in the order they
    // were posted. False when the loop no longer takes tasks.
    virtual bool post(std::function<void()> task) = 0;
    virtual bool is_loop_thread() const = 0;
    // Tears the loop down for good: queued tasks are dropped unrun and later
    // posts are refused (the application is being destroyed).
    virtual void stop() = 0;

    // Window operations: loop thread only.
    virtual core::Result<void> create_window(const WindowSpec& spec) = 0;
    // Destroys the window now; the backend then reports window_destroyed.
    virtual void close_window(WindowId window) = 0;
    virtual core::Result<void> show(WindowId window) = 0;
    virtual core::Result<void> hide(WindowId window) = 0;
    virtual core::Result<void> set_focus(WindowId window) = 0;
    virtual core::Result<void> set_fullscreen(WindowId window, bool fullscreen) = 0;
    virtual core::Result<void> toggle_maximize(WindowId window) = 0;
    virtual core::Result<WindowState> window_state(WindowId window) = 0;
    // Runs script in one frame of the window's web view, while it shows the
    // document named; fire and forget.
    virtual core::Result<void> eval(WindowId window, const std::string& script, FrameRef frame) = 0;
};

}  // namespace brelt
