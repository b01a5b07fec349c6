#pragma once
// The application: builder, handle and run.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brelt/app_config.h"
#include "brelt/channel/command_fwd.h"
#include "brelt/channel/http.h"
#include "brelt/menu.h"
#include "brelt/runtime.h"
#include "brelt/window.h"
#include "core/result.h"

namespace brelt {

class Backend;
struct AppState;

// The title of a window whose entry gives none.
inline constexpr std::string_view kDefaultWindowTitle = "Brelt";

// A handle to the running application. Cheap to copy.
class AppHandle {
public:
    explicit AppHandle(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

    const AppConfig& config() const;
    const AppContext& context() const;
    // Ends the event loop; the process then exits with code.
    void exit(int code) const;
    std::optional<WebviewWindow> get_webview_window(std::string_view label) const;
    // The roaming application-data folder joined with the identifier.
    core::Result<std::filesystem::path> app_data_dir() const;
    AsyncRuntime& runtime() const;
    // The command channel's scripts that every document of the web view gets
    // before the window's own (they hold the invoke key).
    std::vector<std::string> page_scripts(const channel::WebviewRef& webview) const;

    // For harnesses of an application that Builder::build_on made: runs its
    // event loop on the calling thread until it ends, calling on_ready on the
    // loop with the outcome of set-up (windows, set-up hook) once it is ready;
    // then shuts the application down and returns the exit code. The process
    // does not exit.
    int run_until_exit(const std::function<void(const core::Result<void>& ready)>& on_ready) const;

    // The framework's own state (its internals; outside brelt/ it is opaque).
    const std::shared_ptr<AppState>& state() const { return state_; }

private:
    std::shared_ptr<AppState> state_;
};

// Handlers the application registers on the builder.
using UriSchemeHandler =
    std::function<void(const AppHandle&, const channel::HttpRequest&, channel::HttpResponder)>;
// Returns false, without answering, for a command it does not know.
using InvokeHandler = std::function<bool(channel::CommandCall&)>;
using MenuEventHandler = std::function<void(const AppHandle&, const MenuEvent&)>;
using SetupHook = std::function<core::Result<void>(const AppHandle&)>;

class Builder {
public:
    Builder();
    ~Builder();
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;

    Builder& register_asynchronous_uri_scheme_protocol(std::string scheme, UriSchemeHandler handler);
    Builder& invoke_handler(InvokeHandler handler);
    Builder& on_menu_event(MenuEventHandler handler);
    Builder& setup(SetupHook hook);

    // Builds the application on the backend chosen at build time, calls the
    // set-up hook once the event loop is ready and runs the loop on the calling
    // thread. When the loop ends the process exits with the requested code, so
    // this returns only with an error of the start.
    core::Result<void> run(AppContext context) &&;
    // The same on a given backend (tests).
    core::Result<void> run_on(std::unique_ptr<Backend> backend, AppContext context) &&;
    // Builds the application on backend without running its event loop: the
    // command channel exists and the backend is started on the calling thread,
    // but no window exists and the set-up hook has not run. For test harnesses
    // that drive the loop themselves (see brelt/backend/headless/test_app.h).
    core::Result<AppHandle> build_on(std::unique_ptr<Backend> backend, AppContext context) &&;

private:
    struct Registrations;
    std::unique_ptr<Registrations> registrations_;
};

// The backend that the build links (WebKitGTK for the client, headless in tests).
std::unique_ptr<Backend> make_default_backend();

}  // namespace brelt
