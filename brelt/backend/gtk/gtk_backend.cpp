/*
 * Runs the WebKitGTK backend: start initialises GTK, checks that the web-process module is
 * present, creates the one WebKitWebContext and registers each custom scheme with a handler that
 * turns WebKit requests into framework scheme_request events. Tasks from any thread go into
 * queue_, whose wake-up adds a GLib idle callback that drains the queue on the loop thread.
 * run_loop blocks in gtk_main until quit posts gtk_main_quit as a task. Window calls look the id
 * up in windows_ through live and act on that NativeWindow's GtkWindow or web view, failing with
 * "no such window" for an unknown id. stop closes the queue, clears events_ so nothing more is
 * reported, then destroys every window.
 */
#include "brelt/backend/gtk/gtk_backend.h"

#include <gdk/gdkx.h>

#include <cmath>

#include "brelt/backend/gtk/gtk_scheme.h"
#include "brelt/backend/gtk/web_process/port_protocol.h"
#include "brelt/browser_arguments.h"
#include "brelt/page_address.h"
#include "platform/environment.h"
#include "platform/folders.h"

namespace brelt::gtk {
namespace {

// Converts a logical GTK length to device pixels by the scale factor, in uint32_t; zero or
// negative lengths give 0. For example, physical(800, 2) is 1600 and physical(-5, 2) is 0.
std::uint32_t physical(int logical, int scale) {
    return logical <= 0 ? 0U : static_cast<std::uint32_t>(logical) * static_cast<std::uint32_t>(scale);
}

// The folder of the web-process module, beside the executable. Without the
// module no page could use the message port, so it must be there.
core::Result<std::filesystem::path> web_process_module_folder() {
    // The module folder is checked before events_ or context_ is set, so when this fails start
    // returns early and leaves both unset.
    const std::optional<std::filesystem::path> executable = platform::executable_dir();
    if (!executable) return core::make_error("the folder of the executable is unknown");
    std::filesystem::path folder = *executable / web_process::kModuleFolder;
    std::error_code error;
    // The error_code overload does not throw, so an unreadable path is reported as a missing
    // module, not as an exception.
    if (!std::filesystem::is_regular_file(folder / web_process::kModuleFile, error)) {
        return core::make_error("the web-process module " + (folder / web_process::kModuleFile).string() +
                                " is missing");
    }
    return folder;
}

}  // namespace

GtkBackend::GtkBackend() = default;

// stop destroys the windows while context_ is still referenced, and the context's reference from
// start is dropped last; a backend that never started has a null context_ and skips the unref.
GtkBackend::~GtkBackend() {
    stop();
    if (context_ != nullptr) g_object_unref(context_);
}

std::string GtkBackend::post_message_function() const {
    // The web-process module's function for this document, taken away before
    // the page can see it.
    const std::string property = "'" + std::string(web_process::kPortProperty) + "'";
    // The expression reads the port function from the window property, deletes that property so
    // page scripts cannot reach it, and yields the function. With a property named p it reads (()
    // => { const port = window['p']; delete window['p']; return port; })().
    return "(() => { const port = window[" + property + "]; delete window[" + property +
           "]; return port; })()";
}

core::Result<void> GtkBackend::start(BackendEvents& events, const std::vector<std::string>& schemes) {
    // GTK must open a display before any widget or WebKit object is made, so this check comes
    // first.
    if (!gtk_init_check(nullptr, nullptr)) {
        return core::make_error("GTK could not be initialised: no display could be opened (is DISPLAY set?)");
    }
    const std::filesystem::path module_folder = ZP_TRY(web_process_module_folder());
    // Read once, as a browser process reads its switches when it starts.
    const std::string arguments =
        platform::environment_variable(kBrowserArgumentsVariable).value_or(std::string());
    gpu_disabled_ = browser_arguments_disable_gpu(arguments);
    events_ = &events;
    // Recorded here so that is_loop_thread already holds before run_loop starts; run_loop records
    // the thread again.
    loop_thread_ = std::this_thread::get_id();
    context_ = webkit_web_context_new();
    // WebKit loads the web-process module from this folder into each web process; the port
    // messages and per-frame eval depend on it.
    webkit_web_context_set_web_extensions_directory(context_, module_folder.c_str());
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    for (const std::string& name : schemes) {
        // Each registration is owned by schemes_, so its address, passed as user data, stays valid
        // for as long as the backend lives. The destroy-notify is null because schemes_ frees the
        // registrations.
        auto registration = std::make_unique<SchemeRegistration>(SchemeRegistration{this, name});
        webkit_web_context_register_uri_scheme(
            context_, name.c_str(),
            [](WebKitURISchemeRequest* request, gpointer data) {
                const auto* target = static_cast<const SchemeRegistration*>(data);
                GtkBackend& backend = *target->backend;
                if (backend.events_ == nullptr) return;  // stopped: the request is dropped
                // id_of gives 0 when the request's view belongs to no known window, and the event
                // is still sent with window 0.
                const WindowId window = backend.id_of(webkit_uri_scheme_request_get_web_view(request));
                backend.events_->scheme_request(window, target->scheme, read_scheme_request(request),
                                                scheme_responder(request));
            },
            registration.get(), nullptr);
        schemes_.push_back(std::move(registration));
    }
    // Pages of any origin, https ones included, call the channel with fetch
    // and read its answer headers.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kIpcScheme).c_str());
    // Also marked secure, so pages in a secure context may call the channel.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kIpcScheme).c_str());
    // The application's own pages are a secure context.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kContentScheme).c_str());
    return core::success();
}

// The calling thread becomes the loop thread. on_ready is posted rather than called, so it runs
// inside gtk_main once the loop dispatches. The result is the code that quit recorded, or 0 if
// there is none.
int GtkBackend::run_loop(std::function<void()> on_ready) {
    loop_thread_ = std::this_thread::get_id();
    if (on_ready) (void)post(std::move(on_ready));
    gtk_main();
    return queue_.exit_code().value_or(0);
}

void GtkBackend::quit(int exit_code) {
    // gtk_main_quit is posted only when request_quit returns true. It then runs as a task on the
    // loop thread, even when quit is called from another thread.
    if (queue_.request_quit(exit_code)) (void)post([] { gtk_main_quit(); });
}

bool GtkBackend::post(std::function<void()> task) {
    // Returns whatever the queue returns for the task; the queue's wake-up then schedules
    // run_posted.
    return queue_.post(std::move(task));
}

void GtkBackend::wake_loop() {
    // Each wake-up adds one idle source at default priority with no destroy-notify. It passes this
    // as data, so the backend must outlive any pending source.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, this, nullptr);
}

gboolean GtkBackend::run_posted(gpointer self) {
    // Drains the queue on the loop thread. G_SOURCE_REMOVE drops the idle source, so the next task
    // needs a new wake-up.
    static_cast<GtkBackend*>(self)->queue_.run_posted();
    return G_SOURCE_REMOVE;
}

bool GtkBackend::is_loop_thread() const {
    // Before start or run_loop, loop_thread_ is a default id, which matches no thread, so this
    // returns false.
    return std::this_thread::get_id() == loop_thread_;
}

void GtkBackend::stop() {
    // Dropped tasks are destroyed on return, after the windows.
    const std::deque<TaskQueue::Task> dropped = queue_.close();
    // The application is going away: its windows go with it, unreported.
    events_ = nullptr;
    // The ids are copied first. close_window destroys the GTK window, whose destroy handler calls
    // forget and erases the entry from windows_, which would invalidate a loop over the map.
    std::vector<WindowId> ids;
    for (const auto& [id, native] : windows_) ids.push_back(id);
    for (WindowId id : ids) close_window(id);
}

// A linear search over windows_. It returns 0 both for a null view and for a view that no window
// owns.
WindowId GtkBackend::id_of(WebKitWebView* webview) const {
    if (webview == nullptr) return 0;
    for (const auto& [id, native] : windows_) {
        if (native->webview == webview) return id;
    }
    return 0;
}

NativeWindow* GtkBackend::find(WindowId window) const {
    const auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second.get();
}

// The common guard of the window calls: an id that was never created, or was already forgotten,
// gives an error instead of a null pointer.
core::Result<NativeWindow*> GtkBackend::live(WindowId window) const {
    NativeWindow* native = find(window);
    if (native == nullptr) return core::make_error("no such window");
    return native;
}

void GtkBackend::close_window(WindowId window) {
    // Unknown ids are ignored. Destroying the widget fires its destroy signal, and forget then
    // removes the entry and reports window_destroyed.
    if (NativeWindow* native = find(window)) gtk_widget_destroy(GTK_WIDGET(native->window));
}

core::Result<void> GtkBackend::show(WindowId window) {
    NativeWindow* native = ZP_TRY(live(window));
    gtk_widget_show(GTK_WIDGET(native->window));
    return core::success();
}

core::Result<void> GtkBackend::hide(WindowId window) {
    NativeWindow* native = ZP_TRY(live(window));
    gtk_widget_hide(GTK_WIDGET(native->window));
    return core::success();
}

core::Result<void> GtkBackend::set_focus(WindowId window) {
    NativeWindow* native = ZP_TRY(live(window));
    // Inside an input event handler this is that event's time; otherwise it is GDK_CURRENT_TIME.
    guint32 time = gtk_get_current_event_time();
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(native->window));
    // Outside an input event, the X server's time: window managers that
    // prevent focus stealing refuse a request without a timestamp.
    if (time == GDK_CURRENT_TIME && gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
        time = gdk_x11_get_server_time(gdk_window);
    }
    gtk_window_present_with_time(native->window, time);
    return core::success();
}

core::Result<void> GtkBackend::set_fullscreen(WindowId window, bool fullscreen) {
    NativeWindow* native = ZP_TRY(live(window));
    // Recorded at once because GTK offers no query for it; on_window_state later overwrites it
    // with what the window manager reports.
    native->fullscreen = fullscreen;
    if (fullscreen) {
        gtk_window_fullscreen(native->window);
    } else {
        gtk_window_unfullscreen(native->window);
    }
    return core::success();
}

core::Result<void> GtkBackend::toggle_maximize(WindowId window) {
    NativeWindow* native = ZP_TRY(live(window));
    if (gtk_window_is_maximized(native->window)) {
        gtk_window_unmaximize(native->window);
    } else {
        gtk_window_maximize(native->window);
    }
    return core::success();
}

namespace {

// The theme windows follow when they ask for none.
std::string system_theme() {
    // Stays FALSE, and so gives light, when there are no default settings.
    gboolean prefer_dark = FALSE;
    if (GtkSettings* settings = gtk_settings_get_default()) {
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    }
    return prefer_dark ? "dark" : "light";
}

}  // namespace

core::Result<WindowState> GtkBackend::window_state(WindowId window) {
    NativeWindow* native = ZP_TRY(live(window));
    GtkWindow* gtk_window = native->window;
    WindowState state;
    const char* title = gtk_window_get_title(gtk_window);
    state.title = title != nullptr ? title : "";
    state.visible = gtk_widget_get_visible(GTK_WIDGET(gtk_window));
    state.focused = gtk_window_is_active(gtk_window);
    state.fullscreen = native->fullscreen;
    state.maximized = gtk_window_is_maximized(gtk_window);
    state.decorated = gtk_window_get_decorated(gtk_window);
    state.resizable = gtk_window_get_resizable(gtk_window);
    state.maximizable = native->maximizable;
    state.minimizable = native->minimizable;
    state.closable = native->closable;
    state.minimized = native->minimized;
    state.enabled = gtk_widget_get_sensitive(GTK_WIDGET(gtk_window));
    state.always_on_top = native->above;
    state.theme = native->theme ? (*native->theme == Theme::Dark ? "dark" : "light") : system_theme();
    // Clamped to at least 1, so sizes and positions are never scaled by 0 or a negative factor.
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(gtk_window)));
    state.scale_factor = scale;

    int width = 0;
    int height = 0;
    gtk_window_get_size(gtk_window, &width, &height);
    state.inner_size = {physical(width, scale), physical(height, scale)};
    // Until the window is mapped there are no frame extents, so the outer size starts as the inner
    // size.
    state.outer_size = state.inner_size;
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk_window));
    int x = 0;
    int y = 0;
    if (gdk_window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(gtk_window))) {
        // The origin is the position of the content area on screen, while the frame extents
        // include the window manager's decorations. With scale 2, a frame at (100, 50) gives
        // outer_position (200, 100).
        gdk_window_get_origin(gdk_window, &x, &y);
        GdkRectangle frame{};
        gdk_window_get_frame_extents(gdk_window, &frame);
        state.outer_size = {physical(frame.width, scale), physical(frame.height, scale)};
        state.outer_position = {frame.x * scale, frame.y * scale};
    } else {
        // Unmapped: GTK's remembered position serves as both the inner and the outer position.
        gtk_window_get_position(gtk_window, &x, &y);
        state.outer_position = {x * scale, y * scale};
    }
    state.inner_position = {x * scale, y * scale};
    return state;
}

core::Result<void> GtkBackend::eval(WindowId window, const std::string& script, FrameRef frame) {
    NativeWindow* native = ZP_TRY(live(window));
    // The default FrameRef means the main frame. The script runs directly in the view with no
    // callback, so its result and any error are discarded.
    if (frame == FrameRef{}) {
        webkit_web_view_evaluate_javascript(native->webview, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        return core::success();
    }
    // One frame's document: the web-process module runs it there, if that
    // frame still shows it.
    if (!g_utf8_validate(script.data(), static_cast<gssize>(script.size()), nullptr)) {
        return core::make_error("a script for a frame must be UTF-8 text");
    }
    // The frame and document ids travel as 64-bit integers beside the script, in the
    // kEvalMessageType format. The message is sent without a reply callback.
    GVariant* parameters = g_variant_new(web_process::kEvalMessageType, static_cast<guint64>(frame.frame),
                                         static_cast<guint64>(frame.document), script.c_str());
    webkit_web_view_send_message_to_page(native->webview,
                                         webkit_user_message_new(web_process::kEvalMessage, parameters),
                                         nullptr, nullptr, nullptr);
    return core::success();
}

}  // namespace brelt::gtk
