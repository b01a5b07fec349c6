// Creating a window with its web view, and the signals that reach the framework.
#include <cmath>

#include "brelt/backend/gtk/gtk_backend.h"
#include "brelt/backend/gtk/gtk_menu.h"
#include "brelt/backend/gtk/web_process/port_protocol.h"

namespace brelt::gtk {
namespace {

// A text from the web-process module: what a document posted on the message
// port, with the frame and document it came from and the document's origin.
gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    // Messages with other names return FALSE so other handlers can take them. A port message with
    // the wrong parameter type is consumed (TRUE) and no event is sent.
    if (g_strcmp0(webkit_user_message_get_name(message), web_process::kPortMessage) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(web_process::kPortMessageType)))
        return TRUE;
    guint64 frame = 0;
    guint64 document = 0;
    const gchar* origin = nullptr;  // both point into parameters
    const gchar* text = nullptr;
    // The &s forms borrow strings from parameters, so origin and text are valid only while the
    // message lives, that is, for this call.
    g_variant_get(parameters, "(tt&s&s)", &frame, &document, &origin, &text);
    auto* native = static_cast<NativeWindow*>(data);
    // After stop clears events_, port messages are dropped.
    if (BackendEvents* events = native->backend->events()) {
        events->script_message(native->id, PortSender{origin, FrameRef{frame, document}}, text);
    }
    return TRUE;
}

// Top-level navigations. WebKitGTK's navigation-policy questions do not tell
// the main frame from a child frame, so the hook judges the main frame's new
// document at the first point that is the main frame's alone: its response
// (most loads), its failure (no response: the load is dropped, and a refused
// one leaves the current page without an error page) or its commit (pages
// without a response, such as about:blank). Each load is judged once.
bool judge_main_frame_load(NativeWindow* native, const char* uri) {
    // Set before asking, so the later signals of the same load skip judging; a null uri is refused
    // without asking the framework.
    native->load_judged = true;
    const bool allowed = uri != nullptr && native->backend->events()->navigation_requested(native->id, uri);
    // Only a refused non-null address is kept; any allowed load clears it, and last_allowed_uri
    // changes only when a load is allowed. Refusing x and then allowing y leaves last_refused_uri
    // empty and last_allowed_uri y.
    native->last_refused_uri = allowed || uri == nullptr ? std::string() : std::string(uri);
    if (allowed) native->last_allowed_uri = uri;
    return allowed;
}

// Leaves a refused document that committed without a response to judge it
// by: back to the last allowed address.
void leave_refused_document(NativeWindow* native, WebKitWebView* webview) {
    struct Reload {
        GWeakRef webview;
        std::string target;
    };
    // When no address has been allowed yet, the view is sent to about:blank.
    auto* reload =
        new Reload{{}, native->last_allowed_uri.empty() ? "about:blank" : native->last_allowed_uri};
    // A weak reference, so a view destroyed before the idle callback runs is never touched.
    g_weak_ref_init(&reload->webview, webview);
    // Not inside the load's own signal: WebKit drops a load started there.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            auto* pending = static_cast<Reload*>(data);
            // g_weak_ref_get returns a strong reference, or null once the view is gone; the strong
            // reference is dropped after the load starts.
            if (gpointer view = g_weak_ref_get(&pending->webview)) {
                webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), pending->target.c_str());
                g_object_unref(view);
            }
            return G_SOURCE_REMOVE;
        },
        reload,
        +[](gpointer data) {
            // The destroy-notify runs after the callback returns G_SOURCE_REMOVE and frees the
            // pending reload.
            auto* pending = static_cast<Reload*>(data);
            g_weak_ref_clear(&pending->webview);
            delete pending;
        });
}

void on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    // A new load clears the judgement, so its response, failure or commit will be judged.
    if (event == WEBKIT_LOAD_STARTED) native->load_judged = false;
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(webview);
    // document_replaced is reported for every commit, refused documents and failure pages
    // included, before any judgement.
    if (BackendEvents* events = native->backend->events())
        events->document_replaced(native->id, uri != nullptr ? uri : "");
    // std::string is compared with const char* by content. A failure page commits under the
    // failing address, and that address was already judged when the load failed.
    if (uri != nullptr && uri == native->error_page_uri) {
        // The failure page of an allowed address that was judged already.
        native->error_page_uri.clear();
        return;
    }
    // Only loads without a response reach here unjudged, such as about:blank; a refused one is
    // left for the last allowed address.
    if (!native->load_judged && !judge_main_frame_load(native, uri)) leave_refused_document(native, webview);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    // TRUE: no error page, the current page stays.
    if (failing_uri != nullptr && failing_uri == native->last_refused_uri) return TRUE;
    // Loads that fail before any response are judged here; a refused one returns TRUE and shows
    // nothing.
    if (!native->load_judged && !judge_main_frame_load(native, failing_uri)) return TRUE;
    // WebKit shows its failure page for the address, as a browser would.
    native->error_page_uri = failing_uri != nullptr ? failing_uri : "";
    return FALSE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // Nothing opens a new window.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // Subresources and child-frame documents pass without judgement.
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
            WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
            // Ignoring the decision stops the load, and TRUE tells WebKit the decision was made
            // here; FALSE leaves WebKit's default handling in place.
            if (!judge_main_frame_load(native,
                                       request != nullptr ? webkit_uri_request_get_uri(request) : nullptr)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        // Navigation actions keep the default because they cannot be told apart by frame, so
        // judging waits for the response.
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        default:
            return FALSE;
    }
}

// Returning null refuses the new view, so requests such as window.open get no window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

// Runs when the GtkWindow is destroyed, whether by close_window or by the user; forget frees
// native, so nothing may use it afterwards.
void on_destroy(GtkWidget*, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    native->backend->forget(native);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    // TRUE keeps a window that may not be closed.
    return static_cast<NativeWindow*>(data)->closable ? FALSE : TRUE;
}

// Only the bits named in changed_mask are copied, so unrelated changes keep the stored flags;
// FALSE lets other handlers see the event.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
        native->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    }
    if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0) {
        native->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }
    if ((event->changed_mask & GDK_WINDOW_STATE_ABOVE) != 0) {
        native->above = (event->new_window_state & GDK_WINDOW_STATE_ABOVE) != 0;
    }
    return FALSE;
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    // Acts only with zoom_hotkeys set and Control held; all other keys reach the page.
    if (!native->zoom_hotkeys || (event->state & GDK_CONTROL_MASK) == 0) return FALSE;
    // Each press scales the zoom by 10 percent: 1.0, then 1.1, then 1.21. Minus divides by the
    // same step, and 0 resets to 1.0.
    constexpr double kStep = 1.1;
    const double zoom = webkit_web_view_get_zoom_level(native->webview);
    switch (event->keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            webkit_web_view_set_zoom_level(native->webview, zoom * kStep);
            return TRUE;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            webkit_web_view_set_zoom_level(native->webview, zoom / kStep);
            return TRUE;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            webkit_web_view_set_zoom_level(native->webview, 1.0);
            return TRUE;
        default:
            return FALSE;
    }
}

// Maps 0–255 channels to GDK's 0.0–1.0 range; 128 becomes about 0.502.
GdkRGBA rgba(const Color& color) {
    return GdkRGBA{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
}

// Rounds to the nearest integer, with halves away from zero, so 799.5 gives 800.
int logical(double value) {
    return static_cast<int>(std::lround(value));
}

// Every script goes into every frame: the channel's own decide in the page
// which documents they serve.
WebKitUserContentManager* make_content_manager(const WindowSpec& spec) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (const std::string& source : spec.scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    return content;
}

// The caller owns the returned settings; create_window drops its reference once the view holds
// them.
WebKitSettings* make_settings(const WindowEntry& entry, bool gpu_disabled) {
    WebKitSettings* settings = webkit_settings_new();
    // Without a GPU, composited drawing goes through a software GL renderer,
    // which on a busy machine can leave a page unpainted for seconds.
    if (gpu_disabled)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (entry.user_agent) webkit_settings_set_user_agent(settings, entry.user_agent->c_str());
    webkit_settings_set_enable_javascript(settings, !entry.javascript_disabled);
    // Developer tools stay off unless devtools is explicitly true.
    webkit_settings_set_enable_developer_extras(settings, entry.devtools.value_or(false));
    // Pages cannot open windows on their own, and on_create and the new-window policy case refuse
    // new views as well.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    return settings;
}

void apply_geometry(GtkWindow* window, const WindowEntry& entry) {
    gtk_window_set_default_size(window, logical(entry.width), logical(entry.height));
    GdkGeometry hints{};
    int flags = 0;
    // A minimum hint is set when either side is given, and the missing side becomes 0.
    if (entry.min_width || entry.min_height) {
        hints.min_width = logical(entry.min_width.value_or(0));
        hints.min_height = logical(entry.min_height.value_or(0));
        flags |= GDK_HINT_MIN_SIZE;
    }
    if (entry.max_width || entry.max_height) {
        // A missing maximum side becomes G_MAXSHORT, in effect no limit.
        hints.max_width = logical(entry.max_width.value_or(G_MAXSHORT));
        hints.max_height = logical(entry.max_height.value_or(G_MAXSHORT));
        flags |= GDK_HINT_MAX_SIZE;
    }
    if (flags != 0)
        gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(flags));
    // center takes precedence over x and y. A move happens only when at least one coordinate is
    // given, and the other then defaults to 0.
    if (entry.center) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    } else if (entry.x || entry.y) {
        gtk_window_move(window, logical(entry.x.value_or(0)), logical(entry.y.value_or(0)));
    }
}

void apply_window_flags(GtkWindow* window, const WindowEntry& entry) {
    gtk_window_set_resizable(window, entry.resizable);
    gtk_window_set_decorated(window, entry.decorations);
    gtk_window_set_deletable(window, entry.closable);
    gtk_window_set_keep_above(window, entry.always_on_top);
    // always_on_top takes precedence, so a window is never asked to stay both above and below.
    gtk_window_set_keep_below(window, entry.always_on_bottom && !entry.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, entry.skip_taskbar);
    gtk_window_set_accept_focus(window, entry.focusable);
    // Focus on map needs both focus and focusable, so a window that refuses focus never takes it
    // when shown.
    gtk_window_set_focus_on_map(window, entry.focus && entry.focusable);
    if (entry.visible_on_all_workspaces) gtk_window_stick(window);
    if (entry.maximized) gtk_window_maximize(window);
    if (entry.fullscreen) gtk_window_fullscreen(window);
}

void apply_icon(GtkWindow* window, const WindowIcon& icon) {
    // The icon must be tightly packed RGBA with 4 bytes per pixel, so 16×16 needs 1024 bytes. Any
    // other length, or a zero side, leaves the default icon.
    const std::size_t expected = static_cast<std::size_t>(icon.width) * icon.height * 4;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) return;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    // Eight bits per channel with alpha, and a row stride of width × 4 that matches the packed
    // layout checked above.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    g_bytes_unref(bytes);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
}

// An RGBA visual, when the screen has one, lets the window be see-through. app-paintable stops GTK
// from painting the window background, and the view's clear background lets the page show through.
void make_transparent(GtkWindow* window, WebKitWebView* webview) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
        gtk_widget_set_visual(GTK_WIDGET(window), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(webview, &clear);
}

}  // namespace

core::Result<void> GtkBackend::create_window(const WindowSpec& spec) {
    // An id already in windows_ is refused before any widget is made.
    if (windows_.contains(spec.id)) return core::make_error("the window exists already");
    const WindowEntry& entry = spec.entry;
    auto native = std::make_unique<NativeWindow>();
    native->backend = this;
    native->id = spec.id;
    native->zoom_hotkeys = entry.zoom_hotkeys_enabled;
    native->closable = entry.closable;
    native->fullscreen = entry.fullscreen;
    native->maximizable = entry.maximizable;
    native->minimizable = entry.minimizable;
    native->above = entry.always_on_top;
    native->theme = entry.theme;

    // native->content keeps the manager's creation reference, and forget drops it.
    native->content = make_content_manager(spec);
    WebKitSettings* settings = make_settings(entry, gpu_disabled());
    native->webview = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", native->content,
                     "settings", settings, "is-ephemeral", entry.incognito ? TRUE : FALSE, nullptr));
    // The view holds the settings, so the local reference goes at once.
    g_object_unref(settings);
    if (entry.background_color) {
        const GdkRGBA color = rgba(*entry.background_color);
        webkit_web_view_set_background_color(native->webview, &color);
    }

    native->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(native->window, spec.title.c_str());
    apply_geometry(native->window, entry);
    apply_window_flags(native->window, entry);
    if (spec.icon) apply_icon(native->window, *spec.icon);
    if (entry.transparent) make_transparent(native->window, native->webview);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // A menu bar is packed above the view, without expanding, only when the menu has at least one
    // submenu.
    if (spec.menu && !spec.menu->submenus.empty()) {
        GtkAccelGroup* accelerators = gtk_accel_group_new();
        gtk_window_add_accel_group(native->window, accelerators);
        gtk_box_pack_start(GTK_BOX(box), build_menu_bar(*this, spec.id, *spec.menu, accelerators), FALSE,
                           FALSE, 0);
        // The window keeps the accelerator group it was given, so the local reference can go.
        g_object_unref(accelerators);
    }
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(native->webview), TRUE, TRUE, 0);
    if (!entry.resizable) {
        // A window that cannot be resized takes its content's size request.
        gtk_widget_set_size_request(box, logical(entry.width), logical(entry.height));
    }
    gtk_container_add(GTK_CONTAINER(native->window), box);
    // Unsetting the view as a drop target keeps WebKit from handling items dropped on the window.
    if (!entry.drag_drop_enabled) gtk_drag_dest_unset(GTK_WIDGET(native->webview));

    // raw stays valid after ownership moves into windows_ and until forget erases it. Every
    // handler gets it as user data, which forget uses to disconnect them.
    NativeWindow* raw = native.get();
    g_signal_connect(native->webview, "user-message-received", G_CALLBACK(on_user_message), raw);
    g_signal_connect(native->webview, "decide-policy", G_CALLBACK(on_decide_policy), raw);
    g_signal_connect(native->webview, "load-changed", G_CALLBACK(on_load_changed), raw);
    g_signal_connect(native->webview, "load-failed", G_CALLBACK(on_load_failed), raw);
    g_signal_connect(native->webview, "create", G_CALLBACK(on_create), raw);
    g_signal_connect(native->window, "destroy", G_CALLBACK(on_destroy), raw);
    g_signal_connect(native->window, "delete-event", G_CALLBACK(on_delete), raw);
    g_signal_connect(native->window, "window-state-event", G_CALLBACK(on_window_state), raw);
    g_signal_connect(native->window, "key-press-event", G_CALLBACK(on_key_press), raw);
    // Added before showing and loading, so signals fired from now on find the window by id.
    windows_.emplace(spec.id, std::move(native));

    // The children are shown here, but the window itself only when visible is set; a hidden window
    // still loads its page.
    gtk_widget_show_all(box);
    if (entry.visible) gtk_widget_show(GTK_WIDGET(raw->window));
    webkit_web_view_load_uri(raw->webview, spec.start_url.c_str());
    return core::success();
}

// Disconnects every handler whose data is native before freeing it, so no later signal from the
// view or the window reaches freed memory. The id is copied first because erasing the entry
// deletes native.
void GtkBackend::forget(NativeWindow* native) {
    const WindowId id = native->id;
    g_signal_handlers_disconnect_by_data(native->content, native);
    g_signal_handlers_disconnect_by_data(native->webview, native);
    g_signal_handlers_disconnect_by_data(native->window, native);
    g_object_unref(native->content);
    windows_.erase(id);
    // Nothing is reported after stop, which clears events_ before destroying the windows.
    if (events_ != nullptr) events_->window_destroyed(id);
}

}  // namespace brelt::gtk
