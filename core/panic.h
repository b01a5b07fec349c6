#pragma once
// Unexpected internal failures (broken invariants). A panic records its source
// location, runs the process-wide panic hook and stops the failing thread; on
// the main thread it ends the process with exit code 101.

#include <source_location>
#include <string>
#include <string_view>

namespace core {

inline constexpr int kPanicExitCode = 101;

struct PanicInfo {
    // Absent only for failures that carry no text of their own.
    const std::string* message;
    std::source_location location;
};

using PanicHook = void (*)(const PanicInfo&);

// Installs the process-wide hook, replacing the previous one (which is not
// kept or chained). Without an installed hook, panics report on stderr.
void set_panic_hook(PanicHook hook);

// Routes exceptions that nothing caught (std::terminate) through the panic
// hook, so that they leave the same record; the process then ends with 101.
void install_terminate_handler();

// Marks the calling thread as the main thread: a panic there ends the process.
void mark_main_thread();
bool is_main_thread();

[[noreturn]] void panic(std::string message, std::source_location location = std::source_location::current());

// Thrown by panic on threads other than the main one, so that the thread
// unwinds to its entry and the destructors on the way release what it holds
// (a lock above all, which a thread ended on the spot would hold for ever).
// The one exception that crosses libraries by design: caught only by
// run_guarded, at the entry of platform's threads and of the run-time's
// tasks; a handler on the way that catches everything rethrows it. Carries
// nothing: the hook has already run.
struct ThreadStopped {};

// Runs body; returns false when it stopped through a panic (hook already run).
template <typename F>
bool run_guarded(F&& body) {
    try {
        body();
        return true;
    } catch (const ThreadStopped&) {
        return false;
    }
}

}  // namespace core
