/*
 * Keeps windows as records in memory, with nothing drawn, and logs every create, show, hide,
 * focus, fullscreen, maximize, close and eval as an operation under the window's label. All window
 * records, the operation log and the scheme list sit behind windows_mutex_, so they can be read
 * from any thread through copies. Posted tasks and the exit code go through queue_. start records
 * the event sink and the loop thread, and run_loop then drains posted tasks until a quit is asked
 * for or the queue is closed.
 */
#include "brelt/backend/headless/headless_backend.h"

#include <algorithm>
#include <cmath>

namespace brelt::headless {
namespace {

// Zero, negative and NaN sizes all give 0, since the comparison fails for each of them. Other
// sizes round to the nearest pixel, so 799.5 becomes 800.
std::uint32_t pixels(double logical) {
    if (!(logical > 0)) return 0;
    return static_cast<std::uint32_t>(std::lround(logical));
}

// The subtraction is done in 64 bits, so a window wider than the screen gets a negative offset: a
// screen of 1920 and a size of 2000 give -40, and a size of 800 gives 560.
std::int32_t centred(std::uint32_t screen, std::uint32_t size) {
    return static_cast<std::int32_t>((static_cast<std::int64_t>(screen) - size) / 2);
}

}  // namespace

std::string_view operation_name(OperationKind kind) {
    switch (kind) {
        case OperationKind::Create:
            return "create";
        case OperationKind::Show:
            return "show";
        case OperationKind::Hide:
            return "hide";
        case OperationKind::Focus:
            return "focus";
        case OperationKind::SetFullscreen:
            return "set_fullscreen";
        case OperationKind::ToggleMaximize:
            return "toggle_maximize";
        case OperationKind::Close:
            return "close";
        case OperationKind::Eval:
            return "eval";
    }
    // Reached only for a value outside the listed kinds.
    return "unknown";
}

HeadlessBackend::HeadlessBackend(HeadlessOptions options) : options_(std::move(options)) {}

HeadlessBackend::~HeadlessBackend() = default;

// An explicit option always wins. Otherwise the script posts through the handler that matches the
// scheme form.
std::string HeadlessBackend::post_message_function() const {
    if (!options_.post_message_function.empty()) return options_.post_message_function;
    if (options_.scheme_form == channel::SchemeForm::Native) {
        return "(m) => window.webkit.messageHandlers.ipc.postMessage(m)";
    }
    return "(m) => window.chrome.webview.postMessage(m)";
}

core::Result<void> HeadlessBackend::start(BackendEvents& events, const std::vector<std::string>& schemes) {
    events_ = &events;
    loop_thread_ = std::this_thread::get_id();
    std::lock_guard lock(windows_mutex_);
    schemes_ = schemes;
    return core::success();
}

// The loop thread becomes the caller's thread, and on_ready runs before any posted task. Each pass
// drains the queue and then waits. The loop returns the code given to quit, or 0 once the queue is
// closed without one.
int HeadlessBackend::run_loop(std::function<void()> on_ready) {
    loop_thread_ = std::this_thread::get_id();
    if (on_ready) on_ready();
    for (;;) {
        run_pending();
        queue_.wait();
        const std::optional<int> code = queue_.exit_code();
        if (code || queue_.closed()) return code.value_or(0);
    }
}

void HeadlessBackend::quit(int exit_code) {
    (void)queue_.request_quit(exit_code);
}

bool HeadlessBackend::post(std::function<void()> task) {
    return queue_.post(std::move(task));
}

bool HeadlessBackend::is_loop_thread() const {
    return std::this_thread::get_id() == loop_thread_;
}

void HeadlessBackend::stop() {
    // Destroyed here, outside the queue's lock: a dropped task answers its waiter.
    (void)queue_.close();
}

// Tasks may post more tasks, so batches keep running until one batch runs nothing.
std::size_t HeadlessBackend::run_pending() {
    std::size_t count = 0;
    while (const std::size_t ran = queue_.run_posted()) count += ran;
    return count;
}

bool HeadlessBackend::wait_for_work(std::chrono::milliseconds timeout) {
    return queue_.wait_for(timeout);
}

// Closed records stay in windows_, so id lookups skip them. An id can be created again once its
// window is closed.
HeadlessWindow* HeadlessBackend::live(WindowId window) {
    for (HeadlessWindow& record : windows_) {
        if (record.id() == window && !record.closed) return &record;
    }
    return nullptr;
}

core::Result<HeadlessWindow*> HeadlessBackend::find(WindowId window) {
    HeadlessWindow* record = live(window);
    if (record == nullptr) return core::make_error("no such window");
    return record;
}

void HeadlessBackend::record(const HeadlessWindow& window, OperationKind kind, bool value) {
    operations_.push_back(WindowOperation{window.label(), kind, value});
}

// Leaves at most one window focused at a time.
void HeadlessBackend::give_focus(HeadlessWindow& window) {
    for (HeadlessWindow& other : windows_) other.focused = false;
    window.focused = true;
}

core::Result<void> HeadlessBackend::create_window(const WindowSpec& spec) {
    std::lock_guard lock(windows_mutex_);
    if (live(spec.id) != nullptr) return core::make_error("the window exists already");
    HeadlessWindow window;
    window.spec = spec;
    window.title = spec.title;
    window.visible = spec.entry.visible;
    window.fullscreen = spec.entry.fullscreen;
    window.maximized = spec.entry.maximized;
    windows_.push_back(std::move(window));
    HeadlessWindow& created = windows_.back();
    // Focus is given only to a window that starts visible, asks for focus and can take it.
    if (created.visible && spec.entry.focus && spec.entry.focusable) give_focus(created);
    record(created, OperationKind::Create);
    return core::success();
}

// Closing an unknown or already closed window does nothing and sends no event. The record is kept,
// marked closed, so window(label) can still report it.
void HeadlessBackend::close_window(WindowId window) {
    {
        std::lock_guard lock(windows_mutex_);
        HeadlessWindow* record = live(window);
        if (record == nullptr) return;
        record->closed = true;
        record->visible = false;
        record->focused = false;
        this->record(*record, OperationKind::Close);
    }
    // Called after the lock is released, so the handler can call back into the backend without
    // deadlocking on windows_mutex_.
    if (events_ != nullptr) events_->window_destroyed(window);
}

core::Result<void> HeadlessBackend::show(WindowId window) {
    std::lock_guard lock(windows_mutex_);
    HeadlessWindow* record = ZP_TRY(find(window));
    record->visible = true;
    this->record(*record, OperationKind::Show);
    return core::success();
}

core::Result<void> HeadlessBackend::hide(WindowId window) {
    std::lock_guard lock(windows_mutex_);
    HeadlessWindow* record = ZP_TRY(find(window));
    record->visible = false;
    record->focused = false;
    this->record(*record, OperationKind::Hide);
    return core::success();
}

core::Result<void> HeadlessBackend::set_focus(WindowId window) {
    std::lock_guard lock(windows_mutex_);
    HeadlessWindow* record = ZP_TRY(find(window));
    // A window that cannot take focus succeeds without being changed or logged.
    if (!record->spec.entry.focusable) return core::success();
    // Like presenting a window: a hidden window is shown as well.
    record->visible = true;
    give_focus(*record);
    this->record(*record, OperationKind::Focus);
    return core::success();
}

core::Result<void> HeadlessBackend::set_fullscreen(WindowId window, bool fullscreen) {
    std::lock_guard lock(windows_mutex_);
    HeadlessWindow* record = ZP_TRY(find(window));
    record->fullscreen = fullscreen;
    // The log keeps the requested value, so setting fullscreen twice logs two entries.
    this->record(*record, OperationKind::SetFullscreen, fullscreen);
    return core::success();
}

core::Result<void> HeadlessBackend::toggle_maximize(WindowId window) {
    std::lock_guard lock(windows_mutex_);
    HeadlessWindow* record = ZP_TRY(find(window));
    record->maximized = !record->maximized;
    this->record(*record, OperationKind::ToggleMaximize);
    return core::success();
}

core::Result<WindowState> HeadlessBackend::window_state(WindowId window) {
    std::lock_guard lock(windows_mutex_);
    HeadlessWindow* record = ZP_TRY(find(window));
    const WindowEntry& entry = record->spec.entry;
    WindowState state;
    state.title = record->title;
    state.visible = record->visible;
    state.focused = record->focused;
    state.fullscreen = record->fullscreen;
    state.maximized = record->maximized;
    state.decorated = entry.decorations;
    state.resizable = entry.resizable;
    state.maximizable = entry.maximizable;
    state.minimizable = entry.minimizable;
    state.closable = entry.closable;
    state.always_on_top = entry.always_on_top;
    state.theme = entry.theme == Theme::Dark ? "dark" : "light";
    // A fullscreen or maximized window fills the screen. Its inner position is left as WindowState
    // constructs it.
    if (record->fullscreen || record->maximized) {
        state.inner_size = {kScreenWidth, kScreenHeight};
    } else {
        state.inner_size = {pixels(entry.width), pixels(entry.height)};
        if (entry.center) {
            state.inner_position = {centred(kScreenWidth, state.inner_size.width),
                                    centred(kScreenHeight, state.inner_size.height)};
        } else {
            // Positions round to whole pixels, so an x of 10.6 gives 11. A missing x or y gives 0.
            state.inner_position = {static_cast<std::int32_t>(std::lround(entry.x.value_or(0))),
                                    static_cast<std::int32_t>(std::lround(entry.y.value_or(0)))};
        }
    }
    // No frames are drawn: the outer rectangle is the inner one.
    state.outer_size = state.inner_size;
    state.outer_position = state.inner_position;
    state.scale_factor = 1.0;
    return state;
}

// Scripts and frames are pushed side by side, so the same index in each list refers to the same
// call.
core::Result<void> HeadlessBackend::eval(WindowId window, const std::string& script, FrameRef frame) {
    std::lock_guard lock(windows_mutex_);
    HeadlessWindow* record = ZP_TRY(find(window));
    record->evaluated_scripts.push_back(script);
    record->evaluated_frames.push_back(frame);
    this->record(*record, OperationKind::Eval);
    return core::success();
}

std::vector<HeadlessWindow> HeadlessBackend::windows() const {
    std::lock_guard lock(windows_mutex_);
    return windows_;
}

// A live window with the label is returned first. Otherwise the last closed record with that label
// is returned, so a closed window can still be inspected.
std::optional<HeadlessWindow> HeadlessBackend::window(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    const HeadlessWindow* closed = nullptr;
    for (const HeadlessWindow& record : windows_) {
        if (record.label() != label) continue;
        if (!record.closed) return record;
        closed = &record;
    }
    if (closed != nullptr) return *closed;
    return std::nullopt;
}

// Only a live window's id is returned. A label whose windows are all closed gives nothing.
std::optional<WindowId> HeadlessBackend::live_window_id(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    for (const HeadlessWindow& record : windows_) {
        if (record.label() == label && !record.closed) return record.id();
    }
    return std::nullopt;
}

std::vector<WindowOperation> HeadlessBackend::operations() const {
    std::lock_guard lock(windows_mutex_);
    return operations_;
}

std::optional<int> HeadlessBackend::exit_code() const {
    return queue_.exit_code();
}

std::vector<std::string> HeadlessBackend::schemes() const {
    std::lock_guard lock(windows_mutex_);
    return schemes_;
}

}  // namespace brelt::headless
