/*
 * Builds the application on a new HeadlessBackend and then drives it from the calling thread. The
 * application state takes ownership of that backend, while TestApp keeps a raw pointer to it for
 * inspection and simulation. The inspection methods take copies of the backend's records and
 * filter them. Each simulation method first resolves a label to a live window id, then calls the
 * matching BackendEvents sink directly, as a web view or window manager would, and pumps once.
 * Scheme requests are the exception: deliver pumps until a shared slot receives the response or
 * the timeout passes.
 */
#include "brelt/backend/headless/test_app.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "brelt/app_state.h"
#include "core/ascii.h"

namespace brelt::headless {
namespace {

using Clock = std::chrono::steady_clock;

// Scans the submenus in order and returns the first item whose id matches, so a duplicate id later
// in the menu is never found. On a match, enabled becomes the item's flag combined with its
// submenu's, so an enabled item in a disabled submenu reports false. On no match it returns null
// and leaves enabled as it was.
const MenuItem* find_item(const Menu& menu, std::string_view item_id, bool& enabled) {
    for (const Submenu& submenu : menu.submenus) {
        for (const MenuItem& item : submenu.items) {
            if (item.id == item_id) {
                enabled = submenu.enabled && item.enabled;
                return &item;
            }
        }
    }
    return nullptr;
}

}  // namespace

core::Result<std::unique_ptr<TestApp>> TestApp::start(Builder builder, AppContext context,
                                                      HeadlessOptions options) {
    auto backend = std::make_unique<HeadlessBackend>(std::move(options));
    // The pointer is taken before the backend is moved into build_on; after that only the
    // application owns it.
    HeadlessBackend* raw = backend.get();
    AppHandle app = ZP_TRY(std::move(builder).build_on(std::move(backend), std::move(context)));
    std::unique_ptr<TestApp> test(new TestApp(std::move(app), raw));
    // A failed on_loop_ready does not fail start: its error text is kept for setup_error(), and
    // the TestApp is still returned so the test can inspect the windows.
    if (auto ready = test->app_.state()->on_loop_ready(); !ready.ok()) test->setup_error_ = ready.error();
    return test;
}

TestApp::TestApp(AppHandle app, HeadlessBackend* backend) : app_(std::move(app)), backend_(backend) {}

TestApp::~TestApp() {
    // Shuts the application state down while app_ is still alive, before its members are
    // destroyed.
    app_.state()->shutdown();
}

EventListeners& TestApp::event_listeners() const {
    return *app_.state()->event_listeners;
}

std::size_t TestApp::pump() {
    return backend_->run_pending();
}

bool TestApp::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // For example, with a 12 ms timeout the loop waits about 5, 5 and then 2 ms between pumps.
    // With a zero timeout it still pumps and checks done() once before it returns false.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        pump();
        if (done()) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        // The remaining time is truncated to whole milliseconds. Below 1 ms the wait is zero and
        // the loop keeps pumping until the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // Short waits: a condition may also turn true on another thread
        // without any task being posted.
        (void)backend_->wait_for_work(std::min(left, std::chrono::milliseconds(5)));
    }
}

std::optional<HeadlessWindow> TestApp::window(std::string_view label) const {
    return backend_->window(label);
}

std::vector<HeadlessWindow> TestApp::windows() const {
    return backend_->windows();
}

std::vector<std::string> TestApp::live_labels() const {
    std::vector<std::string> labels;
    for (const HeadlessWindow& window : backend_->windows()) {
        // Closed records stay in the backend's list, so they are filtered out here; creation order
        // is kept.
        if (!window.closed) labels.push_back(window.label());
    }
    return labels;
}

std::vector<WindowOperation> TestApp::operations() const {
    return backend_->operations();
}

std::vector<OperationKind> TestApp::operations_of(std::string_view label) const {
    std::vector<OperationKind> kinds;
    // Matches on the label alone, so the operations of a closed window and of a later window with
    // the same label are merged in order.
    for (const WindowOperation& operation : backend_->operations()) {
        if (operation.label == label) kinds.push_back(operation.kind);
    }
    return kinds;
}

std::optional<int> TestApp::exit_code() const {
    return backend_->exit_code();
}

core::Result<WindowId> TestApp::live_id(std::string_view label) const {
    const std::optional<WindowId> id = backend_->live_window_id(label);
    // Every label-based simulation fails with this error, without touching the backend, when only
    // closed windows or none carry the label.
    if (!id) return core::make_error("no live window labelled \"" + std::string(label) + "\"");
    return *id;
}

core::Result<bool> TestApp::navigate(std::string_view label, std::string_view target) {
    const WindowId id = ZP_TRY(live_id(label));
    // The hook's decision is read before the pump, so the result is the synchronous answer; the
    // pump then runs whatever that decision queued.
    const bool allowed = backend_->events()->navigation_requested(id, target);
    pump();
    return allowed;
}

std::optional<std::string> TestApp::scheme_of(std::string_view uri) const {
    const std::vector<std::string> schemes = backend_->schemes();
    auto known = [&](const std::string& name) {
        return std::find(schemes.begin(), schemes.end(), name) != schemes.end();
    };
    const std::size_t colon = uri.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string scheme = core::ascii_lowercase(uri.substr(0, colon));
    if (known(scheme)) return scheme;
    // The host form: http://NAME.rest or https://NAME.rest.
    if ((scheme == "http" || scheme == "https") && uri.substr(colon).starts_with("://")) {
        std::string_view host = uri.substr(colon + 3);
        host = host.substr(0, host.find_first_of("/?#:"));
        const std::string first_label = core::ascii_lowercase(host.substr(0, host.find('.')));
        if (host.find('.') != std::string_view::npos && known(first_label)) return first_label;
    }
    return std::nullopt;
}

core::Result<channel::HttpResponse> TestApp::deliver(WindowId window, channel::HttpRequest request,
                                                     std::chrono::milliseconds timeout) {
    const std::optional<std::string> scheme = scheme_of(request.uri);
    if (!scheme) return core::make_error("no registered scheme serves " + request.uri);
    // The slot is shared with the responder, so an answer that arrives after a timeout still
    // writes into storage that is alive.
    auto answer = std::make_shared<std::optional<channel::HttpResponse>>();
    // The address is copied before request is moved into the sink, because the timeout message
    // needs it.
    const std::string uri = request.uri;
    // Backend sinks run on the loop thread: the framework hands answers there.
    backend_->events()->scheme_request(
        window, *scheme, std::move(request),
        channel::HttpResponder([answer](channel::HttpResponse response) { *answer = std::move(response); }));
    // The answer may come from a later loop task or from another thread, so a single pump is not
    // enough.
    if (!pump_until([&] { return answer->has_value(); }, timeout)) {
        return core::make_error("no answer to " + uri + " within " + std::to_string(timeout.count()) + " ms");
    }
    return std::move(**answer);
}

core::Result<channel::HttpResponse> TestApp::request(std::string_view label, channel::HttpRequest request,
                                                     std::chrono::milliseconds timeout) {
    const WindowId id = ZP_TRY(live_id(label));
    return deliver(id, std::move(request), timeout);
}

core::Result<void> TestApp::post_message(std::string_view label, std::string_view sender_origin,
                                         std::string_view text, FrameRef frame) {
    const WindowId id = ZP_TRY(live_id(label));
    // The pump runs the replies the framework queued, so their scripts are already recorded in
    // evaluated_scripts when this returns.
    backend_->events()->script_message(id, PortSender{sender_origin, frame}, text);
    pump();
    return core::success();
}

core::Result<void> TestApp::commit_document(std::string_view label, std::string_view url) {
    const WindowId id = ZP_TRY(live_id(label));
    backend_->events()->document_replaced(id, url);
    pump();
    return core::success();
}

core::Result<void> TestApp::activate_menu_item(std::string_view label, std::string_view item_id) {
    const WindowId id = ZP_TRY(live_id(label));
    // live_id has succeeded, so window(label) returns the live record here rather than a closed
    // one.
    const std::optional<HeadlessWindow> window = backend_->window(label);
    if (!window || !window->spec.menu) {
        return core::make_error("the window \"" + std::string(label) + "\" has no menu");
    }
    bool enabled = false;
    if (find_item(*window->spec.menu, item_id, enabled) == nullptr) {
        return core::make_error("the menu of \"" + std::string(label) + "\" has no item \"" +
                                std::string(item_id) + "\"");
    }
    // The checks run in order: no live window, then no menu, then no item, then disabled. Only
    // after all of them pass does the sink see the activation.
    if (!enabled) return core::make_error("the menu item \"" + std::string(item_id) + "\" is disabled");
    backend_->events()->menu_item_activated(id, item_id);
    pump();
    return core::success();
}

core::Result<void> TestApp::user_close(std::string_view label) {
    const WindowId id = ZP_TRY(live_id(label));
    // Goes through the backend's close_window directly, the path a window-manager close takes,
    // rather than through the application's window handle.
    backend_->close_window(id);
    pump();
    return core::success();
}

}  // namespace brelt::headless
