#pragma once
// The in-process backend: windows are records, the event loop is a task queue
// that runs on the thread which started the backend. Nothing is drawn and no
// script runs; tests read the records and simulate what a web view would send
// (see test_app.h for the harness built on it).

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "brelt/backend.h"
#include "brelt/task_queue.h"

namespace brelt::headless {

// The size of the one screen the headless windows live on (logical = physical
// pixels, scale factor 1): full-screen windows fill it, centred ones sit in it.
inline constexpr std::uint32_t kScreenWidth = 1920;
inline constexpr std::uint32_t kScreenHeight = 1080;

// The form of the web view that the client uses on this system: WebKitGTK's
// native schemes on Linux, the host form of the Windows web view.
channel::SchemeForm system_scheme_form();

struct HeadlessOptions {
    channel::SchemeForm scheme_form = system_scheme_form();
    // Empty: a message-port expression in the manner of the web view that uses
    // scheme_form (WebKit's script message handler for Native, the Windows web
    // view's for HttpHost). No script runs here, so only its text matters.
    std::string post_message_function;
};

// A window operation the backend carried out, in the order it did.
enum class OperationKind { Create, Show, Hide, Focus, SetFullscreen, ToggleMaximize, Close, Eval };

std::string_view operation_name(OperationKind kind);

struct WindowOperation {
    std::string label;
    OperationKind kind = OperationKind::Create;
    bool value = false;  // SetFullscreen: the state asked for
    friend bool operator==(const WindowOperation&, const WindowOperation&) = default;
};

// One window as the backend holds it. Records of closed windows are kept
// (closed == true), so that tests can inspect a window after it is gone.
struct HeadlessWindow {
    // What the framework asked for: entry (field for field as built), start
    // address, resolved title, the scripts in injection order, the menu.
    WindowSpec spec;
    std::string title;
    bool visible = false;
    bool focused = false;
    bool fullscreen = false;
    bool maximized = false;
    bool closed = false;
    std::vector<std::string> evaluated_scripts;  // eval() calls, in order
    std::vector<FrameRef> evaluated_frames;      // the frame each of them was for

    const std::string& label() const { return spec.entry.label; }
    WindowId id() const { return spec.id; }
};

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(HeadlessOptions options = {});
    ~HeadlessBackend() override;

    // Backend.
    channel::SchemeForm scheme_form() const override { return options_.scheme_form; }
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

    // Test controls. run_pending and wait_for_work belong to the loop thread;
    // the readers may be called from any thread and return copies.

    // Runs queued tasks until the queue is empty, tasks queued meanwhile
    // included; returns how many ran.
    std::size_t run_pending();
    // Waits until a task is queued, quit is asked or timeout passes; true when
    // a task is waiting.
    bool wait_for_work(std::chrono::milliseconds timeout);
    // Every window ever created, in creation order, closed ones included.
    std::vector<HeadlessWindow> windows() const;
    // The live window with that label, else the last closed one.
    std::optional<HeadlessWindow> window(std::string_view label) const;
    std::optional<WindowId> live_window_id(std::string_view label) const;
    std::vector<WindowOperation> operations() const;
    // The code the application asked to exit with (AppHandle::exit, or 0 when
    // its last window closed); absent while it runs.
    std::optional<int> exit_code() const;
    // The schemes start() registered, in order.
    std::vector<std::string> schemes() const;
    // The framework's side, for simulating what a web view sends (loop thread).
    BackendEvents* events() const { return events_; }

private:
    HeadlessWindow* live(WindowId window);
    core::Result<HeadlessWindow*> find(WindowId window);
    void record(const HeadlessWindow& window, OperationKind kind, bool value = false);
    void give_focus(HeadlessWindow& window);

    HeadlessOptions options_;
    BackendEvents* events_ = nullptr;
    std::thread::id loop_thread_;

    TaskQueue queue_;

    mutable std::mutex windows_mutex_;
    std::vector<HeadlessWindow> windows_;
    std::vector<WindowOperation> operations_;
    std::vector<std::string> schemes_;
};

}  // namespace brelt::headless
