#pragma once
// The running application's shared state: the context, the registered
// handlers, the backend, the run-time, the command channel and the window
// registry. Internal to the framework and its backends.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brelt/app.h"
#include "brelt/backend.h"
#include "brelt/channel/channel.h"
#include "brelt/event_listeners.h"

namespace brelt {

// What the application registered on its builder.
struct AppRegistrations {
    std::vector<std::pair<std::string, UriSchemeHandler>> schemes;  // in registration order
    InvokeHandler invoke;
    std::vector<MenuEventHandler> menu_listeners;
    SetupHook setup;
};

// Everything a window build needs besides the state.
struct WindowRequest {
    WindowEntry entry;
    std::optional<Menu> menu;
    std::vector<std::string> initialization_scripts;
    NavigationHook navigation;
};

// The text of a failed operation on a window that no longer exists.
std::string window_gone_error(std::string_view label);
// The text of a refused build: the label belongs to a window that exists.
std::string duplicate_label_error(std::string_view label);
inline constexpr std::string_view kLoopStoppedError = "the event loop is no longer running";

struct AppState final : std::enable_shared_from_this<AppState>, BackendEvents {
    struct Private {};
    AppState(Private, std::unique_ptr<Backend> backend, AppContext context, AppRegistrations registrations);
    ~AppState() override;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Makes the state on the calling thread (which becomes the loop thread),
    // creates the command channel (and with it the invoke key) and starts the
    // backend with every custom scheme. No window exists yet.
    static core::Result<std::shared_ptr<AppState>> create(std::unique_ptr<Backend> backend,
                                                          AppContext context, AppRegistrations registrations);

    // Called once on the loop thread when the loop is ready: creates the
    // windows whose entry has create == true, then runs the set-up hook. The
    // error is the full text of the start failure ("Failed to setup app: ...").
    core::Result<void> on_loop_ready();

    // Stops the run-time and the loop, drops the windows, the channel and the
    // registered handlers (which may hold handles to this state). Used when a
    // test harness ends; the client's process simply exits.
    void shutdown();

    AppHandle handle() { return AppHandle(shared_from_this()); }

    // Runs body on the loop thread: at once when called there, else posted and
    // awaited. Fails when the loop no longer runs.
    template <typename T>
    core::Result<T> on_loop(std::function<core::Result<T>()> body);
    // Queues task for the loop thread (FIFO); false when the loop has stopped.
    bool post(std::function<void()> task);

    // Windows. build_window may be called from any thread.
    core::Result<WebviewWindow> build_window(WindowRequest request);
    bool label_in_use(std::string_view label) const;
    std::optional<WebviewWindow> find_window(std::string_view label);
    bool window_exists(WindowId id) const;
    // Runs action on the loop thread if the window still exists.
    template <typename T>
    core::Result<T> window_call(WindowId id, const std::string& label,
                                std::function<core::Result<T>(Backend&, WindowId)> action);
    // Requests the window to close: always carried out later by the loop.
    core::Result<void> request_close(WindowId id, const std::string& label);
    // Runs script in the window's web view (in frame, the main frame's current
    // document by default), now on the loop thread, else posted.
    core::Result<void> eval(WindowId id, const std::string& label, std::string script, FrameRef frame = {});

    std::string next_menu_id(std::string_view kind);
    bool stopped() const { return stopped_.load(); }

    AppContext context;
    AppRegistrations registrations;
    std::unique_ptr<Backend> backend;
    AsyncRuntime runtime;
    std::unique_ptr<channel::CommandChannel> channel;
    // Page listeners of the framework's event module, by web view.
    std::shared_ptr<EventListeners> event_listeners = std::make_shared<EventListeners>();

private:
    struct WindowRecord {
        WindowId id = 0;
        std::string label;
        NavigationHook navigation;
        // The address of the document the main frame shows, once one committed.
        std::optional<url::Url> document;
    };

    // BackendEvents.
    void scheme_request(WindowId window, std::string_view scheme, channel::HttpRequest request,
                        channel::HttpResponder responder) override;
    void script_message(WindowId window, const PortSender& sender, std::string_view text) override;
    bool navigation_requested(WindowId window, std::string_view target) override;
    void menu_item_activated(WindowId window, std::string_view item_id) override;
    void document_replaced(WindowId window, std::string_view url) override;
    void window_destroyed(WindowId window) override;

    core::Result<WebviewWindow> build_window_on_loop(WindowRequest request);
    std::optional<channel::WebviewRef> webview_ref(WindowId id) const;
    // The web view and its main frame's document, for a call from it.
    std::optional<channel::CallSource> call_source(WindowId id) const;
    // Drops what the channel and the event module hold for the web view's
    // document.
    void forget_document(const channel::WebviewRef& webview);
    // Wraps a backend's answer sink so that it always runs on the loop thread.
    channel::HttpResponder answer_on_loop(channel::HttpResponder sink);
    WebviewWindow make_handle(std::string label, WindowId id);

    // The handle the command channel holds; reset by shutdown.
    std::optional<AppHandle> channel_app_;
    std::atomic<bool> stopped_{false};
    std::atomic<std::uint64_t> menu_counter_{0};

    mutable std::mutex windows_mutex_;
    std::vector<WindowRecord> windows_;  // live windows, in creation order
    WindowId next_window_id_ = 1;
};

namespace detail {

// One answer handed from the loop thread to a waiting thread.
template <typename T>
class LoopAnswer {
public:
    void set(core::Result<T> answer) {
        {
            std::lock_guard lock(mutex_);
            if (answer_) return;
            answer_.emplace(std::move(answer));
        }
        ready_.notify_all();
    }
    core::Result<T> wait() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return answer_.has_value(); });
        return std::move(*answer_);
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<core::Result<T>> answer_;
};

// Answers with an error when the posted task is destroyed without running
// (the loop was torn down), so that no waiter hangs.
template <typename T>
class AbandonGuard {
public:
    explicit AbandonGuard(std::shared_ptr<LoopAnswer<T>> answer) : answer_(std::move(answer)) {}
    AbandonGuard(const AbandonGuard&) = delete;
    AbandonGuard& operator=(const AbandonGuard&) = delete;
    ~AbandonGuard() { answer_->set(core::make_error(std::string(kLoopStoppedError))); }

private:
    std::shared_ptr<LoopAnswer<T>> answer_;
};

}  // namespace detail

template <typename T>
core::Result<T> AppState::on_loop(std::function<core::Result<T>()> body) {
    if (backend->is_loop_thread()) return body();
    auto answer = std::make_shared<detail::LoopAnswer<T>>();
    auto guard = std::make_shared<detail::AbandonGuard<T>>(answer);
    const bool posted = post([answer, guard, body = std::move(body)] { answer->set(body()); });
    guard.reset();
    if (!posted) return core::make_error(std::string(kLoopStoppedError));
    return answer->wait();
}

template <typename T>
core::Result<T> AppState::window_call(WindowId id, const std::string& label,
                                      std::function<core::Result<T>(Backend&, WindowId)> action) {
    return on_loop<T>([this, id, label, action = std::move(action)]() -> core::Result<T> {
        if (!window_exists(id)) return core::make_error(window_gone_error(label));
        return action(*backend, id);
    });
}

}  // namespace brelt
