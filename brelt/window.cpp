/*
 * Implements window handles and the builder for new windows on top of the shared AppState.
 * Commands run through AppState::window_call, which receives the window's id and label and a
 * lambda that acts on the Backend. Queries go through ask, which fetches a full WindowState
 * snapshot and returns one field of it. close and eval go to their own AppState methods instead.
 * WebviewWindowBuilder gathers a WindowEntry, a menu, initialisation scripts and a navigation
 * hook, and build moves them into one WindowRequest for AppState::build_window.
 */
#include "brelt/window.h"

#include "brelt/app.h"
#include "brelt/app_state.h"

namespace brelt {
namespace {

template <typename T>
using Action = std::function<core::Result<T>(Backend&, WindowId)>;

// A question answered from the window's current state.
template <typename T, typename Pick>
core::Result<T> ask(AppState& app, WindowId id, const std::string& label, Pick pick) {
    // Every query reads a whole snapshot and then picks one field from it. An error from
    // window_state is returned in place of the field, and pick is copied into the lambda.
    return app.window_call<T>(id, label, [pick](Backend& backend, WindowId window) -> core::Result<T> {
        auto state = ZP_TRY(backend.window_state(window));
        return pick(state);
    });
}

}  // namespace

core::Result<void> WebviewWindow::show() const {
    return app_->window_call<void>(id_, label_,
                                   [](Backend& backend, WindowId window) { return backend.show(window); });
}

core::Result<void> WebviewWindow::hide() const {
    return app_->window_call<void>(id_, label_,
                                   [](Backend& backend, WindowId window) { return backend.hide(window); });
}

// Unlike show or hide, close does not call the backend through window_call; it hands id and label
// to AppState::request_close.
core::Result<void> WebviewWindow::close() const {
    return app_->request_close(id_, label_);
}

core::Result<void> WebviewWindow::set_focus() const {
    return app_->window_call<void>(
        id_, label_, [](Backend& backend, WindowId window) { return backend.set_focus(window); });
}

core::Result<bool> WebviewWindow::is_fullscreen() const {
    return ask<bool>(*app_, id_, label_, [](const WindowState& state) { return state.fullscreen; });
}

core::Result<void> WebviewWindow::set_fullscreen(bool fullscreen) const {
    // The flag is captured by value, so the lambda keeps its own copy of it.
    return app_->window_call<void>(id_, label_, [fullscreen](Backend& backend, WindowId window) {
        return backend.set_fullscreen(window, fullscreen);
    });
}

core::Result<bool> WebviewWindow::is_visible() const {
    return ask<bool>(*app_, id_, label_, [](const WindowState& state) { return state.visible; });
}

core::Result<bool> WebviewWindow::is_focused() const {
    return ask<bool>(*app_, id_, label_, [](const WindowState& state) { return state.focused; });
}

core::Result<bool> WebviewWindow::is_decorated() const {
    return ask<bool>(*app_, id_, label_, [](const WindowState& state) { return state.decorated; });
}

core::Result<bool> WebviewWindow::is_resizable() const {
    return ask<bool>(*app_, id_, label_, [](const WindowState& state) { return state.resizable; });
}

core::Result<bool> WebviewWindow::is_maximized() const {
    return ask<bool>(*app_, id_, label_, [](const WindowState& state) { return state.maximized; });
}

core::Result<bool> WebviewWindow::is_maximizable() const {
    return ask<bool>(*app_, id_, label_, [](const WindowState& state) { return state.maximizable; });
}

core::Result<bool> WebviewWindow::is_minimizable() const {
    return ask<bool>(*app_, id_, label_, [](const WindowState& state) { return state.minimizable; });
}

core::Result<bool> WebviewWindow::is_closable() const {
    return ask<bool>(*app_, id_, label_, [](const WindowState& state) { return state.closable; });
}

core::Result<bool> WebviewWindow::is_minimized() const {
    return ask<bool>(*app_, id_, label_, [](const WindowState& state) { return state.minimized; });
}

core::Result<bool> WebviewWindow::is_enabled() const {
    return ask<bool>(*app_, id_, label_, [](const WindowState& state) { return state.enabled; });
}

core::Result<bool> WebviewWindow::is_always_on_top() const {
    return ask<bool>(*app_, id_, label_, [](const WindowState& state) { return state.always_on_top; });
}

core::Result<std::string> WebviewWindow::theme() const {
    // Returns a copy of the theme string held in the snapshot.
    return ask<std::string>(*app_, id_, label_, [](const WindowState& state) { return state.theme; });
}

core::Result<void> WebviewWindow::toggle_maximize() const {
    return app_->window_call<void>(
        id_, label_, [](Backend& backend, WindowId window) { return backend.toggle_maximize(window); });
}

core::Result<std::string> WebviewWindow::title() const {
    return ask<std::string>(*app_, id_, label_, [](const WindowState& state) { return state.title; });
}

core::Result<PhysicalSize> WebviewWindow::inner_size() const {
    return ask<PhysicalSize>(*app_, id_, label_, [](const WindowState& state) { return state.inner_size; });
}

core::Result<PhysicalSize> WebviewWindow::outer_size() const {
    return ask<PhysicalSize>(*app_, id_, label_, [](const WindowState& state) { return state.outer_size; });
}

core::Result<PhysicalPosition> WebviewWindow::inner_position() const {
    return ask<PhysicalPosition>(*app_, id_, label_,
                                 [](const WindowState& state) { return state.inner_position; });
}

core::Result<PhysicalPosition> WebviewWindow::outer_position() const {
    return ask<PhysicalPosition>(*app_, id_, label_,
                                 [](const WindowState& state) { return state.outer_position; });
}

core::Result<double> WebviewWindow::scale_factor() const {
    return ask<double>(*app_, id_, label_, [](const WindowState& state) { return state.scale_factor; });
}

core::Result<void> WebviewWindow::eval(std::string script) const {
    // The script is moved on to AppState::eval together with the window's id and label.
    return app_->eval(id_, label_, std::move(script));
}

// Only label and url are set here; the other WindowEntry fields keep their defaults until a setter
// changes them.
WebviewWindowBuilder::WebviewWindowBuilder(const AppHandle& app, std::string label, PageUrl url)
    : app_(app.state()) {
    entry_.label = std::move(label);
    entry_.url = std::move(url);
}

core::Result<WebviewWindowBuilder> WebviewWindowBuilder::from_config(const AppHandle& app,
                                                                     const WindowEntry& entry) {
    // In this file, a label already in use is rejected only here, before building. The whole entry
    // then replaces the one built from label and url, so every configured field carries over.
    if (app.state()->label_in_use(entry.label)) return core::make_error(duplicate_label_error(entry.label));
    WebviewWindowBuilder builder(app, entry.label, entry.url);
    builder.entry_ = entry;
    return builder;
}

WebviewWindowBuilder& WebviewWindowBuilder::inner_size(double width, double height) {
    // Width and height are stored as given, as doubles.
    entry_.width = width;
    entry_.height = height;
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::center() {
    entry_.center = true;
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::resizable(bool value) {
    entry_.resizable = value;
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::decorations(bool value) {
    entry_.decorations = value;
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::always_on_top(bool value) {
    // Setting on-top, whether true or false, also clears always_on_bottom.
    entry_.always_on_top = value;
    entry_.always_on_bottom = false;
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::shadow(bool value) {
    entry_.shadow = value;
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::visible(bool value) {
    entry_.visible = value;
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::menu(Menu value) {
    // A later call replaces the earlier menu.
    menu_ = std::move(value);
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::initialization_script(std::string script) {
    // Scripts accumulate in call order, while a later navigation hook replaces the earlier one.
    scripts_.push_back(std::move(script));
    return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::on_navigation(NavigationHook hook) {
    navigation_ = std::move(hook);
    return *this;
}

core::Result<WebviewWindow> WebviewWindowBuilder::build() && {
    // Callable only on an rvalue, as in std::move(builder).build(). All four members are moved
    // into the request, so the builder must not be reused afterwards.
    return app_->build_window(
        WindowRequest{std::move(entry_), std::move(menu_), std::move(scripts_), std::move(navigation_)});
}

}  // namespace brelt
