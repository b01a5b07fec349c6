/*
 * Builder collects the application's handlers in a Registrations object. build_on moves them, with
 * the backend and context, into a new AppState. run_on also runs the backend's event loop on the
 * calling thread and ends the process when the loop returns. AppHandle is a shared reference to
 * that AppState, and its methods forward to the state's context, backend, channel and runtime.
 */
#include "brelt/app.h"

#include <cstdio>
#include <cstdlib>

#include "brelt/app_state.h"
#include "core/panic.h"
#include "platform/folders.h"

namespace brelt {

// An empty derived type lets the header declare Registrations without naming AppRegistrations;
// build_on casts back to the base to move its contents out.
struct Builder::Registrations : AppRegistrations {};

Builder::Builder() : registrations_(std::make_unique<Registrations>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::register_asynchronous_uri_scheme_protocol(std::string scheme, UriSchemeHandler handler) {
    registrations_->schemes.emplace_back(std::move(scheme), std::move(handler));
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
    registrations_->invoke = std::move(handler);
    return *this;
}

Builder& Builder::on_menu_event(MenuEventHandler handler) {
    registrations_->menu_listeners.push_back(std::move(handler));
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    registrations_->setup = std::move(hook);
    return *this;
}

core::Result<AppHandle> Builder::build_on(std::unique_ptr<Backend> backend, AppContext context) && {
    // A builder whose contents were moved into another builder holds no registrations and is
    // refused.
    if (!registrations_) return core::make_error("the application builder has already been used");
    if (!backend) return core::make_error("no backend to run the application on");
    AppRegistrations registrations = std::move(static_cast<AppRegistrations&>(*registrations_));
    auto state = ZP_TRY(AppState::create(std::move(backend), std::move(context), std::move(registrations)));
    return AppHandle(std::move(state));
}

core::Result<void> Builder::run_on(std::unique_ptr<Backend> backend, AppContext context) && {
    // The event loop runs on this thread, so the thread is marked as the main one unless it
    // already is.
    if (!core::is_main_thread()) core::mark_main_thread();
    const AppHandle app = ZP_TRY(std::move(*this).build_on(std::move(backend), std::move(context)));
    const std::shared_ptr<AppState>& state = app.state();
    // The lambda holds its own copy of the shared state pointer. A failed set-up panics, because
    // by then no caller is waiting for run_on's result.
    const int exit_code = state->backend->run_loop([state] {
        auto ready = state->on_loop_ready();
        if (!ready.ok()) core::panic(ready.error());
    });
    // Detached threads (the run-time's workers, the application's own) still
    // run: end the process here instead of unwinding under their feet.
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit skips static destructors and atexit handlers, so the standard streams are flushed by
    // hand just before it.
    std::_Exit(exit_code);
}

const AppConfig& AppHandle::config() const {
    return state_->context.config;
}

const AppContext& AppHandle::context() const {
    return state_->context;
}

void AppHandle::exit(int code) const {
    state_->backend->quit(code);
}

std::optional<WebviewWindow> AppHandle::get_webview_window(std::string_view label) const {
    return state_->find_window(label);
}

core::Result<std::filesystem::path> AppHandle::app_data_dir() const {
    std::optional<std::filesystem::path> roaming = platform::roaming_app_data_dir();
    if (!roaming) {
        return core::make_error(
            "could not resolve the application data folder: neither XDG_DATA_HOME nor HOME is usable");
    }
    // The identifier is appended as a folder name: a roaming folder "/data" with identifier
    // "org.sample" gives "/data/org.sample".
    return *roaming / state_->context.config.identifier;
}

std::vector<std::string> AppHandle::page_scripts(const channel::WebviewRef& webview) const {
    return state_->channel->page_scripts(webview);
}

int AppHandle::run_until_exit(const std::function<void(const core::Result<void>& ready)>& on_ready) const {
    // Unlike run_on, set-up errors are passed to on_ready instead of panicking, and the process
    // survives, so shutdown runs once the loop returns.
    const int code = state_->backend->run_loop([&] { on_ready(state_->on_loop_ready()); });
    state_->shutdown();
    return code;
}

AsyncRuntime& AppHandle::runtime() const {
    return state_->runtime;
}

}  // namespace brelt
