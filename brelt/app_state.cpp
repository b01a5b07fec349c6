/*
 * Runs the application's shared state: create checks the scheme names, builds the command channel
 * and starts the backend, and on_loop_ready then builds the configured windows and runs the setup
 * hook. Live windows sit in a mutex-guarded list of records holding id, label, navigation hook and
 * current document address. Backend events look up a record by id to route scheme requests, script
 * messages, navigation checks and document changes. Work from other threads is posted to the loop
 * in closures that hold a strong or weak pointer to the state. Shutdown stops the loop before it
 * clears windows, channel and handlers.
 */
#include "brelt/app_state.h"

#include <algorithm>

#include "brelt/content_protocol.h"
#include "brelt/framework_modules.h"
#include "brelt/page_address.h"

namespace brelt {
namespace {

// Every custom scheme the web views serve: the framework's two, then the
// application's own in registration order.
core::Result<std::vector<std::string>> scheme_names(const AppRegistrations& registrations) {
    // The framework's two schemes fill the first slots, so an application scheme using either name
    // fails as already registered.
    std::vector<std::string> names{std::string(kIpcScheme), std::string(kContentScheme)};
    for (const auto& [name, handler] : registrations.schemes) {
        if (name.empty()) return core::make_error("a URI scheme needs a name");
        // Duplicates among the application's own schemes fail too: registering "app" twice fails
        // on the second entry.
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            return core::make_error("the URI scheme \"" + name + "\" is already registered");
        }
        if (!handler) return core::make_error("the URI scheme \"" + name + "\" has no handler");
        names.push_back(name);
    }
    return names;
}

std::optional<url::Url> frontend_url(const AppConfig& config) {
    if (!config.build.frontend_dist) return std::nullopt;
    // A folder or list of files gives no frontend URL.
    if (const auto* url = std::get_if<url::Url>(&*config.build.frontend_dist)) return *url;
    return std::nullopt;
}

}  // namespace

std::string window_gone_error(std::string_view label) {
    return "window \"" + std::string(label) + "\" no longer exists";
}

std::string duplicate_label_error(std::string_view label) {
    return "a window with the label \"" + std::string(label) + "\" already exists";
}

AppState::AppState(Private, std::unique_ptr<Backend> backend_in, AppContext context_in,
                   AppRegistrations registrations_in)
    : context(std::move(context_in)),
      registrations(std::move(registrations_in)),
      backend(std::move(backend_in)) {}

AppState::~AppState() = default;

core::Result<std::shared_ptr<AppState>> AppState::create(std::unique_ptr<Backend> backend, AppContext context,
                                                         AppRegistrations registrations) {
    // The names are checked before anything is built, so a bad registration fails without starting
    // the backend.
    std::vector<std::string> schemes = ZP_TRY(scheme_names(registrations));
    auto state = std::make_shared<AppState>(Private{}, std::move(backend), std::move(context),
                                            std::move(registrations));

    channel::ChannelSettings settings;
    settings.scheme_form = state->backend->scheme_form();
    settings.post_message_function = state->backend->post_message_function();
    settings.scheme_names = schemes;
    settings.frontend_url = frontend_url(state->context.config);
    // Points into the state's own context, after the move, so the pointer stays valid as long as
    // the state does.
    settings.authority = &state->context.authority;
    settings.invoke_handler = state->registrations.invoke;
    // A handler that returns false stands in, so the channel never holds an empty function.
    if (!settings.invoke_handler) settings.invoke_handler = [](channel::CommandCall&) { return false; };
    settings.modules = framework_modules(state->event_listeners);
    // The channel makes the invoke key here, before any web view exists.
    state->channel_app_.emplace(state);
    state->channel = std::make_unique<channel::CommandChannel>(*state->channel_app_, std::move(settings));

    // A failed start still runs shutdown, so the channel and handle made above are dropped before
    // the error is returned.
    if (auto started = state->backend->start(*state, schemes); !started.ok()) {
        state->shutdown();
        return std::move(started).take_error();
    }
    return state;
}

core::Result<void> AppState::on_loop_ready() {
    // Entries are built in configuration order; the first failure ends the loop over entries, and
    // the setup hook then does not run.
    for (const WindowEntry& entry : context.config.app.windows) {
        if (!entry.create) continue;
        // Called on the loop thread, so on_loop runs the build at once instead of posting it and
        // waiting on itself.
        auto built = build_window(WindowRequest{entry, std::nullopt, {}, {}});
        if (!built.ok()) return core::make_error("Failed to setup app: " + built.error());
    }
    if (registrations.setup) {
        auto result = registrations.setup(handle());
        if (!result.ok()) {
            return core::make_error("Failed to setup app: error encountered during setup hook: " +
                                    result.error());
        }
    }
    return core::success();
}

void AppState::shutdown() {
    // The exchange means only the first call does the work; any later call, including the one on
    // create's failure path, returns at once.
    if (stopped_.exchange(true)) return;
    // The loop first: a worker waiting for an answer from the loop is released
    // with an error, so that the run-time's workers can be joined.
    backend->stop();
    // The windows, channel, channel handle and registrations are dropped only after the loop and
    // the run-time have stopped.
    runtime.shutdown();
    {
        std::lock_guard lock(windows_mutex_);
        windows_.clear();
    }
    channel.reset();
    channel_app_.reset();
    registrations = AppRegistrations{};
}

bool AppState::post(std::function<void()> task) {
    // Checked first, so nothing is queued once shutdown has begun, even if the backend would still
    // take it.
    if (stopped_.load()) return false;
    return backend->post(std::move(task));
}

core::Result<WebviewWindow> AppState::build_window(WindowRequest request) {
    // The closure keeps a strong reference, so the state outlives a posted build.
    auto self = shared_from_this();
    return on_loop<WebviewWindow>(
        [self, request = std::move(request)]() { return self->build_window_on_loop(request); });
}

core::Result<WebviewWindow> AppState::build_window_on_loop(WindowRequest request) {
    // A build posted before shutdown can still run; it fails here instead.
    if (stopped_.load()) return core::make_error(std::string(kLoopStoppedError));
    const std::string label = request.entry.label;
    if (label.empty()) return core::make_error("a window needs a label");
    WindowSpec spec;
    spec.start_url = ZP_TRY(resolve_page_address(request.entry.url, context.config, backend->scheme_form(),
                                                 request.entry.use_https_scheme));
    spec.title = request.entry.title.value_or(std::string(kDefaultWindowTitle));
    // The channel's scripts come first, then the global scripts, then the request's own, matching
    // the order WindowSpec promises.
    spec.scripts = channel->page_scripts(channel::WebviewRef{label, label});
    if (context.global_scripts) {
        spec.scripts.insert(spec.scripts.end(), context.global_scripts->begin(),
                            context.global_scripts->end());
    }
    spec.scripts.insert(spec.scripts.end(), std::make_move_iterator(request.initialization_scripts.begin()),
                        std::make_move_iterator(request.initialization_scripts.end()));
    spec.menu = std::move(request.menu);
    spec.icon = context.default_window_icon;
    spec.entry = std::move(request.entry);
    {
        std::lock_guard lock(windows_mutex_);
        // The label is checked and claimed under one lock, so of two builds labelled "main" only
        // the first passes; the second sees its record.
        const bool taken = std::any_of(windows_.begin(), windows_.end(),
                                       [&](const WindowRecord& record) { return record.label == label; });
        if (taken) return core::make_error(duplicate_label_error(label));
        // Ids are never reused: the first window gets 1, the next 2, even when a create in between
        // failed.
        spec.id = next_window_id_++;
        // Known before the backend creates it: the backend may report
        // navigations while it sets the web view up.
        windows_.push_back(WindowRecord{spec.id, label, std::move(request.navigation), std::nullopt});
    }
    if (auto created = backend->create_window(spec); !created.ok()) {
        std::lock_guard lock(windows_mutex_);
        // Removed by id, so a failed create leaves its label free for another try.
        std::erase_if(windows_, [&](const WindowRecord& record) { return record.id == spec.id; });
        return std::move(created).take_error();
    }
    return make_handle(label, spec.id);
}

bool AppState::label_in_use(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    return std::any_of(windows_.begin(), windows_.end(),
                       [&](const WindowRecord& record) { return record.label == label; });
}

std::optional<WebviewWindow> AppState::find_window(std::string_view label) {
    std::lock_guard lock(windows_mutex_);
    for (const WindowRecord& record : windows_) {
        // Labels are unique among live windows, so the first match is the only one.
        if (record.label == label) return make_handle(record.label, record.id);
    }
    return std::nullopt;
}

bool AppState::window_exists(WindowId id) const {
    std::lock_guard lock(windows_mutex_);
    return std::any_of(windows_.begin(), windows_.end(),
                       [&](const WindowRecord& record) { return record.id == id; });
}

std::optional<channel::WebviewRef> AppState::webview_ref(WindowId id) const {
    std::lock_guard lock(windows_mutex_);
    for (const WindowRecord& record : windows_) {
        // Each window has exactly one web view, with the window's label.
        if (record.id == id) return channel::WebviewRef{record.label, record.label};
    }
    return std::nullopt;
}

std::optional<channel::CallSource> AppState::call_source(WindowId id) const {
    std::lock_guard lock(windows_mutex_);
    for (const WindowRecord& record : windows_) {
        // The document stays empty until the main frame has committed one with an address that
        // parses.
        if (record.id == id) return channel::CallSource{{record.label, record.label}, record.document};
    }
    return std::nullopt;
}

WebviewWindow AppState::make_handle(std::string label, WindowId id) {
    return WebviewWindow(shared_from_this(), std::move(label), id);
}

core::Result<void> AppState::request_close(WindowId id, const std::string& label) {
    if (!window_exists(id)) return core::make_error(window_gone_error(label));
    auto self = shared_from_this();
    // The window may close between the check above and the loop running this task; the task then
    // does nothing and the caller has already been told it succeeded.
    const bool posted = post([self, id] {
        if (self->window_exists(id)) self->backend->close_window(id);
    });
    if (!posted) return core::make_error(std::string(kLoopStoppedError));
    return core::success();
}

core::Result<void> AppState::eval(WindowId id, const std::string& label, std::string script, FrameRef frame) {
    if (!window_exists(id)) return core::make_error(window_gone_error(label));
    // On the loop thread the backend's error is returned; a posted eval discards it and reports
    // only whether posting worked.
    if (backend->is_loop_thread()) return backend->eval(id, script, frame);
    auto self = shared_from_this();
    const bool posted = post([self, id, frame, script = std::move(script)] {
        if (self->window_exists(id)) (void)self->backend->eval(id, script, frame);
    });
    if (!posted) return core::make_error(std::string(kLoopStoppedError));
    return core::success();
}

std::string AppState::next_menu_id(std::string_view kind) {
    // Pre-increment on an atomic starts at 1 and gives each call its own number: the first call
    // with kind "item" gives "brelt-item-1".
    return "brelt-" + std::string(kind) + "-" + std::to_string(++menu_counter_);
}

channel::HttpResponder AppState::answer_on_loop(channel::HttpResponder sink) {
    // A weak pointer, so an answer given after the state is gone is dropped without calling the
    // sink, and the responder does not keep the state alive.
    std::weak_ptr<AppState> weak = weak_from_this();
    return channel::HttpResponder([weak, sink](channel::HttpResponse response) mutable {
        auto self = weak.lock();
        if (!self) return;
        // On the loop thread the answer goes straight to the sink; from elsewhere it is posted,
        // and it is lost if the loop has stopped.
        if (self->backend->is_loop_thread()) {
            sink.respond(std::move(response));
            return;
        }
        (void)self->post(
            [sink, response = std::move(response)]() mutable { sink.respond(std::move(response)); });
    });
}

void AppState::scheme_request(WindowId window, std::string_view scheme, channel::HttpRequest request,
                              channel::HttpResponder sink) {
    channel::HttpResponder responder = answer_on_loop(std::move(sink));
    // Routing order: the IPC scheme goes to the channel, the content scheme to the packaged
    // content, then the application's schemes in registration order; any other scheme gets 404.
    if (scheme == kIpcScheme) {
        // Once shutdown has reset the channel, IPC requests get a bare 500.
        if (!channel) {
            channel::HttpResponse response;
            response.status = 500;
            responder.respond(std::move(response));
            return;
        }
        const std::optional<channel::CallSource> source = call_source(window);
        // A request from an unknown window (0 or already closed) still reaches the channel, with
        // an empty source and false, and the channel decides.
        channel->handle_ipc_request(source.value_or(channel::CallSource{}), source.has_value(), request,
                                    std::move(responder));
        return;
    }
    if (scheme == kContentScheme) {
        responder.respond(serve_content(context, request));
        return;
    }
    for (const auto& [name, handler] : registrations.schemes) {
        if (name == scheme) {
            // The handler gets the wrapped responder, so its answer reaches the backend on the
            // loop thread even if it is given from another thread.
            handler(handle(), request, std::move(responder));
            return;
        }
    }
    channel::HttpResponse response;
    response.status = 404;
    responder.respond(std::move(response));
}

void AppState::script_message(WindowId window, const PortSender& sender, std::string_view text) {
    const std::optional<channel::CallSource> source = call_source(window);
    // Messages from an unknown window, or after the channel is gone, are dropped without any
    // answer.
    if (!source || !channel) return;
    std::weak_ptr<AppState> weak = weak_from_this();
    // Answers go to the document that posted, not to whatever the main frame shows.
    channel->handle_message(
        *source, sender.origin, text,
        [weak, window, label = source->webview.window_label, frame = sender.frame](std::string script) {
            if (auto self = weak.lock()) (void)self->eval(window, label, std::move(script), frame);
        });
}

bool AppState::navigation_requested(WindowId window, std::string_view target) {
    // The hook is copied out under the lock and called after it is released, so a hook that
    // inspects windows does not lock windows_mutex_ a second time.
    NavigationHook hook;
    {
        std::lock_guard lock(windows_mutex_);
        const auto found = std::find_if(windows_.begin(), windows_.end(),
                                        [&](const WindowRecord& record) { return record.id == window; });
        // A window not in the registry may not navigate; one without a hook may go anywhere.
        if (found == windows_.end()) return false;
        hook = found->navigation;
    }
    if (!hook) return true;
    // A target that does not parse cannot be judged, so it does not go on.
    auto url = url::Url::parse(target);
    if (!url.ok()) return false;
    return hook(*url);
}

void AppState::menu_item_activated(WindowId, std::string_view item_id) {
    const MenuEvent event{std::string(item_id)};
    const AppHandle app = handle();
    // Every listener gets the same event and the same handle, in registration order.
    for (const MenuEventHandler& listener : registrations.menu_listeners) listener(app, event);
}

void AppState::forget_document(const channel::WebviewRef& webview) {
    event_listeners->forget_webview(webview);
    if (channel) channel->document_gone(webview);
}

void AppState::document_replaced(WindowId window, std::string_view url) {
    // An address that does not parse clears the document, so later calls from that web view carry
    // no document.
    auto parsed = url::Url::parse(url);
    {
        std::lock_guard lock(windows_mutex_);
        for (WindowRecord& record : windows_) {
            if (record.id != window) continue;
            if (parsed) {
                record.document = std::move(*parsed);
            } else {
                record.document.reset();
            }
        }
    }
    // Then the channel and the event module drop what they held for the web view's previous
    // document.
    if (const std::optional<channel::WebviewRef> ref = webview_ref(window)) forget_document(*ref);
}

void AppState::window_destroyed(WindowId window) {
    // Forgotten before the record is erased, because webview_ref finds the label through the
    // record.
    if (const std::optional<channel::WebviewRef> ref = webview_ref(window)) forget_document(*ref);
    bool none_left = false;
    {
        std::lock_guard lock(windows_mutex_);
        const auto before = windows_.size();
        std::erase_if(windows_, [&](const WindowRecord& record) { return record.id == window; });
        // True only when this call removed a record and left none, so a repeated report for an
        // already removed id does not quit again.
        none_left = before != windows_.size() && windows_.empty();
    }
    // With its last window gone the application has nothing left to show.
    if (none_left && !stopped_.load()) backend->quit(0);
}

}  // namespace brelt
