#pragma once
// A test harness around the headless backend: it builds the application from
// a Builder and an AppContext WITHOUT blocking, so that a test can drive the
// event loop, inspect the windows and simulate what web views, menus and the
// window manager would do.
//
// Threads: the thread that calls TestApp::start becomes the event-loop (main)
// thread. Every method of TestApp must be called on it. Other threads (the
// run-time's workers, threads of the test) may use the AppHandle and window
// handles as the application would; their posted work runs when the test pumps.
// The loop thread is not marked as the process's main thread, so a panic on it
// unwinds (core::ThreadStopped) instead of ending the test process.
//
// Typical use:
//
//     brelt::Builder builder;
//     builder.setup([](const brelt::AppHandle& app) -> core::Result<void> { ... });
//     auto test = brelt::headless::TestApp::start(std::move(builder), std::move(context));
//     ASSERT_TRUE(test.ok()) << test.error();
//     auto& app = **test;
//     ASSERT_FALSE(app.setup_error()) << *app.setup_error();
//     ASSERT_TRUE(app.pump_until([&] { return !app.window("splash")->visible; }));
//     EXPECT_EQ(app.operations()[0].kind, brelt::headless::OperationKind::Create);
//
// Everything is torn down by the destructor: the run-time is stopped, queued
// tasks are dropped (a thread waiting for one gets an error), the windows and
// handlers are released.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brelt/app.h"
#include "brelt/backend/headless/headless_backend.h"
#include "brelt/event_listeners.h"

namespace brelt::headless {

inline constexpr std::chrono::milliseconds kDefaultPumpTimeout{5000};

class TestApp {
public:
    // Builds the application on a new headless backend, creates the windows
    // whose entry has create == true and runs the set-up hook, all on the
    // calling thread, before it returns. What the hook posted (a close, say)
    // has not run yet: call pump(). Fails when the application cannot be built
    // (for example a scheme registered twice); an error of the set-up hook does
    // not fail the start: read it with setup_error().
    static core::Result<std::unique_ptr<TestApp>> start(Builder builder, AppContext context,
                                                        HeadlessOptions options = {});
    ~TestApp();
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;

    const AppHandle& app() const { return app_; }
    HeadlessBackend& backend() { return *backend_; }
    // The event module's listeners, to add or inspect them without a page.
    EventListeners& event_listeners() const;

    // The text the client would panic with when set-up failed: "Failed to setup
    // app: error encountered during setup hook: " + the hook's error (or
    // "Failed to setup app: " + the error of a window the configuration marks
    // for creation). Absent when set-up succeeded.
    const std::optional<std::string>& setup_error() const { return setup_error_; }

    // --- Driving the loop -------------------------------------------------

    // Runs every queued task (and those they queue) now; returns how many ran.
    std::size_t pump();
    // Pumps until done() holds, waiting for work from other threads and timers
    // in between; false when timeout passed first. done() runs on this thread
    // between tasks.
    bool pump_until(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = kDefaultPumpTimeout);

    // --- Inspecting -------------------------------------------------------

    // The live window with that label, else the last closed one (closed ==
    // true); absent when no window ever had the label. A copy.
    std::optional<HeadlessWindow> window(std::string_view label) const;
    // Every window ever created, in creation order, closed ones included.
    std::vector<HeadlessWindow> windows() const;
    // The labels of the live windows, in creation order.
    std::vector<std::string> live_labels() const;
    // Window operations in the order the loop carried them out (create, show,
    // hide, focus, set_fullscreen, toggle_maximize, close, eval).
    std::vector<WindowOperation> operations() const;
    // The operations of one window, in order.
    std::vector<OperationKind> operations_of(std::string_view label) const;
    // The exit code asked for (AppHandle::exit, or 0 once the last window
    // closed); absent while the application runs. The process does not exit.
    std::optional<int> exit_code() const;

    // --- Simulating the outside world -------------------------------------
    // Each of these runs on this thread as the backend would, then pumps the
    // loop once (pump()) before it returns.

    // A top-level navigation of the window's web view to target (an address
    // text, parsed by the framework as the real backend's would be): the
    // navigation hook's decision (true when the window has no hook; false when
    // the target does not parse). Error when no live window has the label.
    core::Result<bool> navigate(std::string_view label, std::string_view target);

    // A request of the window's web view on a custom scheme; the scheme is read
    // from request.uri ("NAME://..." natively, "http://NAME.localhost/..." in
    // the host form). Pumps until the answer arrives (it may come from another
    // thread) or timeout passes. Error when no live window has the label, no
    // registered scheme serves the address or no answer came in time.
    core::Result<channel::HttpResponse> request(std::string_view label, channel::HttpRequest request,
                                                std::chrono::milliseconds timeout = kDefaultPumpTimeout);

    // A text posted through the window's message port by the document of
    // sender_origin in frame (empty: a web view that names no sender). Scripts
    // the framework evaluates in answer appear in window(label)->
    // evaluated_scripts, their frames in evaluated_frames.
    core::Result<void> post_message(std::string_view label, std::string_view sender_origin,
                                    std::string_view text, FrameRef frame = {});

    // The window's web view commits a new document at url in its main frame
    // (a reload or a navigation); the old document and its frames are gone.
    core::Result<void> commit_document(std::string_view label, std::string_view url);

    // The user chooses the menu item item_id of the window's menu bar. Error
    // when the window has no menu, no such item, or the item or its submenu is
    // disabled (a disabled item cannot be chosen).
    core::Result<void> activate_menu_item(std::string_view label, std::string_view item_id);

    // The user closes the window through the window manager (not a request of
    // the application).
    core::Result<void> user_close(std::string_view label);

private:
    TestApp(AppHandle app, HeadlessBackend* backend);
    core::Result<WindowId> live_id(std::string_view label) const;
    core::Result<channel::HttpResponse> deliver(WindowId window, channel::HttpRequest request,
                                                std::chrono::milliseconds timeout);
    std::optional<std::string> scheme_of(std::string_view uri) const;

    AppHandle app_;
    HeadlessBackend* backend_;  // owned by the application state
    std::optional<std::string> setup_error_;
};

}  // namespace brelt::headless
