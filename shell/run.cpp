/*
 * Runs the start-up sequence. It clears the debug log, writes the boot lines and starts the
 * heartbeat thread, then registers the splash scheme, command dispatcher, menu handler and set-up
 * hook on the builder. It builds the generated context on a large-stack thread and runs the
 * application, turning a spawn or run failure into a panic.
 */
#include "shell/run.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "brelt/app.h"
#include "config/app_context.h"
#include "core/debug_string.h"
#include "core/panic.h"
#include "platform/thread.h"
#include "shell/browser_args.h"
#include "shell/commands/dispatcher.h"
#include "shell/heartbeat.h"
#include "shell/logs.h"
#include "shell/menu.h"
#include "shell/setup.h"
#include "shell/splash_page.h"

namespace shell {
namespace {

// This size is also named in the panic text below; keep the two matching.
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

}  // namespace

brelt::AppContext build_app_context(const std::function<brelt::AppContext()>& generate) {
    std::optional<brelt::AppContext> context;
    // The lambda captures context by reference, and context is read only after join, so the
    // thread's write is finished by then.
    auto thread = platform::spawn_joinable("generated brelt context creation", kContextThreadStack,
                                           [&] { context.emplace(generate()); });
    if (!thread) core::panic("unable to create thread with 8MiB stack");
    // Both a failed join and a thread that ended without filling context end here. _Exit stops the
    // process at once, without atexit handlers or static destructors.
    if (!thread->join() || !context) {
        std::fputs("generated brelt application context failed during its creation\n", stderr);
        std::fflush(stderr);
        std::_Exit(core::kPanicExitCode);
    }
    return std::move(*context);
}

void run() {
    const auto log_path = debug_log_path();
    // Removal comes before the first debug_log, so the log and its older file hold only this run's
    // lines.
    remove_debug_logs();
    debug_log("=== Zelpo Parvel boot === log at " + log_path.string());
    debug_log(system_line());

    // The thread is detached because the loop never returns, so nothing joins it.
    if (!platform::spawn_detached(heartbeat_loop)) core::panic("failed to spawn thread");

    debug_log(apply_default_browser_arguments());

    debug_log("creating brelt application builder ...");
    brelt::Builder builder;
    builder.register_asynchronous_uri_scheme_protocol("splash", serve_splash_page)
        .invoke_handler([](brelt::channel::CommandCall& call) { return commands::dispatch_invoke(call); })
        .on_menu_event(handle_menu_event)
        .setup(setup_shell);

    brelt::AppContext context =
        build_app_context([] { return config::generate_app_context(brelt::AssetTable{}); });

    // The builder is consumed here. An error is panicked with in quoted form, which the panic hook
    // writes to the crash log.
    auto outcome = std::move(builder).run(std::move(context));
    if (!outcome)
        core::panic("error while running brelt application: " + core::debug_quoted(outcome.error()));
}

}  // namespace shell
