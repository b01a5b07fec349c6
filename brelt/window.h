#pragma once
// Windows with one web view each: handles and builders.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brelt/app_config.h"
#include "brelt/menu.h"
#include "core/result.h"

namespace brelt {

class AppHandle;
struct AppState;

// Decides a top-level navigation of the web view: true lets it go on.
using NavigationHook = std::function<bool(const url::Url&)>;

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// A handle to a window and its web view. Cheap to copy; operations on a window
// that no longer exists fail. Every operation may be called from any thread:
// close is always posted to the event loop; the others run at once on the
// event-loop thread and are posted (answers awaited) from other threads.
class WebviewWindow {
public:
    const std::string& label() const { return label_; }

    core::Result<void> show() const;
    core::Result<void> hide() const;
    core::Result<void> close() const;  // a request, carried out by the event loop
    core::Result<void> set_focus() const;
    core::Result<bool> is_fullscreen() const;
    core::Result<void> set_fullscreen(bool fullscreen) const;
    core::Result<bool> is_visible() const;
    core::Result<bool> is_focused() const;
    core::Result<bool> is_decorated() const;
    core::Result<bool> is_resizable() const;
    core::Result<bool> is_maximized() const;
    core::Result<bool> is_maximizable() const;
    core::Result<bool> is_minimizable() const;
    core::Result<bool> is_closable() const;
    core::Result<bool> is_minimized() const;
    core::Result<bool> is_enabled() const;
    core::Result<bool> is_always_on_top() const;
    core::Result<std::string> theme() const;  // "light" or "dark"
    core::Result<void> toggle_maximize() const;
    core::Result<std::string> title() const;
    core::Result<PhysicalSize> inner_size() const;
    core::Result<PhysicalSize> outer_size() const;
    core::Result<PhysicalPosition> inner_position() const;
    core::Result<PhysicalPosition> outer_position() const;
    core::Result<double> scale_factor() const;
    // Runs script in the web view's main frame (fire and forget).
    core::Result<void> eval(std::string script) const;

private:
    friend struct AppState;
    WebviewWindow(std::shared_ptr<AppState> app, std::string label, std::uint64_t id)
        : app_(std::move(app)), label_(std::move(label)), id_(id) {}
    std::shared_ptr<AppState> app_;
    std::string label_;
    std::uint64_t id_ = 0;
};

// Collects the settings of a new window; build() creates it on the event loop.
class WebviewWindowBuilder {
public:
    WebviewWindowBuilder(const AppHandle& app, std::string label, PageUrl url);
    // Starts from a window description of the configuration, field for field.
    static core::Result<WebviewWindowBuilder> from_config(const AppHandle& app, const WindowEntry& entry);

    WebviewWindowBuilder& inner_size(double width, double height);
    WebviewWindowBuilder& center();
    WebviewWindowBuilder& resizable(bool value);
    WebviewWindowBuilder& decorations(bool value);
    WebviewWindowBuilder& always_on_top(bool value);  // also clears always-on-bottom
    WebviewWindowBuilder& shadow(bool value);
    WebviewWindowBuilder& visible(bool value);
    WebviewWindowBuilder& menu(Menu value);
    // Added after the framework's own scripts; runs in the main frame's documents.
    WebviewWindowBuilder& initialization_script(std::string script);
    WebviewWindowBuilder& on_navigation(NavigationHook hook);

    core::Result<WebviewWindow> build() &&;

    const WindowEntry& entry() const { return entry_; }

private:
    std::shared_ptr<AppState> app_;
    WindowEntry entry_;
    std::optional<Menu> menu_;
    std::vector<std::string> scripts_;
    NavigationHook navigation_;
};

}  // namespace brelt
