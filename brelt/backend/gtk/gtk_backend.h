#pragma once
// The WebKitGTK backend: GTK 3 windows, one WebKitWebView each, all on one
// shared WebKitWebContext. Every GTK and WebKit call runs on the loop (main)
// thread; other threads reach it through post().

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "brelt/backend.h"
#include "brelt/task_queue.h"

namespace brelt::gtk {

// One window and its web view.
struct NativeWindow {
    class GtkBackend* backend = nullptr;
    WindowId id = 0;
    GtkWindow* window = nullptr;
    WebKitWebView* webview = nullptr;
    WebKitUserContentManager* content = nullptr;  // our own reference
    // Asked for by the framework or reported by the window manager.
    bool fullscreen = false;
    bool zoom_hotkeys = false;
    bool closable = true;
    // The navigation hook has judged the main frame's current load; the last
    // address it refused (its failure must not show an error page).
    bool load_judged = false;
    std::string last_refused_uri;
    std::string last_allowed_uri;
    // The address whose failure page WebKit is loading (not judged again).
    std::string error_page_uri;
    // Kept from the window's settings (GTK has no query for them) or
    // reported by the window manager.
    bool maximizable = true;
    bool minimizable = true;
    bool minimized = false;
    bool above = false;
    std::optional<Theme> theme;
};

class GtkBackend final : public Backend {
public:
    GtkBackend();
    ~GtkBackend() override;

    channel::SchemeForm scheme_form() const override { return channel::SchemeForm::Native; }
    std::string post_message_function() const override;
    core::Result<void> start(BackendEvents& events, const std::vector<std::string>& schemes) override;
    int run_loop(std::function<void()> on_ready) override;
    void quit(int exit_code) override;
    bool post(std::function<void()> task) override;
    bool is_loop_thread() const override;
    void stop() override;
    core::Result<void> create_window(const WindowSpec& spec) override;
    void close_window(WindowId window) override;
    core::Result<void> show(WindowId window) override;
    core::Result<void> hide(WindowId window) override;
    core::Result<void> set_focus(WindowId window) override;
    core::Result<void> set_fullscreen(WindowId window, bool fullscreen) override;
    core::Result<void> toggle_maximize(WindowId window) override;
    core::Result<WindowState> window_state(WindowId window) override;
    core::Result<void> eval(WindowId window, const std::string& script, FrameRef frame) override;

    // For the signal handlers (loop thread).
    BackendEvents* events() const { return events_; }
    // The browser start-up switches turned drawing on the GPU off.
    bool gpu_disabled() const { return gpu_disabled_; }
    WindowId id_of(WebKitWebView* webview) const;
    NativeWindow* find(WindowId window) const;
    // The window's GTK window is being destroyed: forget it and tell the framework.
    void forget(NativeWindow* native);

private:
    struct SchemeRegistration {
        GtkBackend* backend;
        std::string scheme;
    };

    // The queue's wake-up: an idle callback of the GTK main loop runs what was posted.
    void wake_loop();
    static gboolean run_posted(gpointer self);
    core::Result<NativeWindow*> live(WindowId window) const;

    BackendEvents* events_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    bool gpu_disabled_ = false;
    std::thread::id loop_thread_;
    std::vector<std::unique_ptr<SchemeRegistration>> schemes_;
    std::map<WindowId, std::unique_ptr<NativeWindow>> windows_;

    TaskQueue queue_{[this] { wake_loop(); }};
};

}  // namespace brelt::gtk
